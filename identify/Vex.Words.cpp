/*
 * Turns stored failures, evidence and paths into wording for the window and the command line,
 * keeping no state between calls. A failure is thrown again, and the catch clause that takes it
 * picks the words. The two sentences about a rename come back in three parts through one shared
 * helper, so that the stem can be shortened while the extension stays visible.
 */
#include "identify/Vex.Words.h"

#include "identify/Vex.Files.h"
#include "identify/Vex.Rename.h"
#include "platform/SysUtils.h"

#include <new>

namespace vex {

namespace fs = std::filesystem;

std::wstring ReadFailureReason(std::exception_ptr Failure) {
  try {
    // Failure must hold an exception, since rethrowing a null pointer is undefined. The first
    // matching clause wins, so a clause for a more specific class has to stand above those for
    // plat::Exception and std::exception.
    std::rethrow_exception(Failure);
  } catch (const EFileInUse&) {
    return kInUseSentence;
  } catch (const EAccessDenied&) {
    return kAccessDeniedSentence;
  } catch (const EFileNotFound&) {
    return kGoneSentence;
  } catch (const EDirectoryNotFound&) {
    return kGoneSentence;
  } catch (const ENotRegularFile&) {
    return kNotRegularSentence;
  } catch (const EFileTooLarge&) {
    return kTooLargeSentence;
  } catch (const plat::Exception& e) {
    return e.Message();
  } catch (const std::bad_alloc&) {
    return kNoMemorySentence;
  } catch (const std::exception& e) {
    return plat::Utf8ToWide(e.what());
  } catch (...) {
    return kUnreadableSentence;
  }
}

std::string FailureMessage(std::exception_ptr Failure) {
  try {
    std::rethrow_exception(Failure);
  } catch (const plat::Exception& e) {
    return plat::WideToUtf8(e.Message());
  } catch (const std::exception& e) {
    return e.what();
  }
}

std::wstring EvidenceText(const TEvidence& Evidence) {
  // The bytes first: the catalogue's own description prefers a rule, which evidence never holds beside
  // bytes.
  if (!Evidence.Bytes.empty()) {
    TEvidence bytes;
    bytes.Bytes = Evidence.Bytes;
    bytes.Offset = Evidence.Offset;
    return DescribeEvidence(bytes);
  }
  if (!Evidence.Rule.empty()) return L"Matched by its " + DescribeEvidence(Evidence);
  return {};
}

std::wstring ShownExtension(std::wstring_view Path) {
  // Testing before the decrement lets i reach 0, so a dot in first place is still seen and an
  // empty Path never enters the loop.
  for (std::size_t i = Path.size(); i-- > 0;) {
    if (Path[i] == L'.') return std::wstring(Path.substr(i + 1));
    if (Path[i] == L'\\' || Path[i] == L':') break;
  }
  return {};
}

namespace {

// A name cut before its extension: the stem, and the dot with the extension.
TSentence AroundExtension(std::wstring Before, const fs::path& Path) {
  const std::wstring name = ShownFileName(Path);
  const std::wstring extension = NameExtension(Path);
  if (extension.empty()) return {std::move(Before), name, {}};
  // The extra 1 is the dot: for "photo.png" the stem is 9 - 3 - 1 = 5 characters long, which gives
  // "photo" and ".png".
  return {std::move(Before), name.substr(0, name.size() - extension.size() - 1), L"." + extension};
}

} // namespace

TSentence RenamedFromSentence(const fs::path& Old) {
  return AroundExtension(L"Renamed from ", Old);
}

TSentence NamedButSentence(const TExtensionFix& Fix, const std::wstring& Content) {
  if (Fix.Extension.empty()) return {L"No extension; the content is " + Content, {}, {}};
  return {L"Named .", Fix.Extension, L", but the content is " + Content};
}

TSentence RenameToSentence(const fs::path& Target) {
  return AroundExtension(L"Rename to ", Target);
}

std::wstring CannotUndoNote(const fs::path& Renamed) {
  return L"Cannot undo: " + ShownFileName(Renamed) + L" has moved or is gone";
}

std::wstring CannotRenameNote(const std::wstring& Refusal) {
  return L"Cannot rename: " + Refusal;
}

std::wstring NotRenamedProblem(const std::wstring& Reason) {
  return L"Not renamed: " + Reason;
}

} // namespace vex

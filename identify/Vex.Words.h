#pragma once
// What Sigrove says about a file, worded in one place for the window and the command line: why a file
// could not be read, what the evidence of an answer is, the extension a name shows, and the verdict's
// sentences about a name. Portable, and free of any drawing: a sentence whose name may have to be cut to
// fit comes in its three parts, and the window fits the name between the other two.

#include "identify/Vex.Catalogue.h"
#include "identify/Vex.Verdict.h"

#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

namespace vex {

// ---- Read failures ----------------------------------------------------------------------------------
// The two programs word a failure for their readers: the window speaks of the file it names on the line
// above ("It is in use by another program."), the command line puts the failure's own message after the
// path ("photo.png: The file is in use by another program"), which scripts and the folder window read back.

inline constexpr const wchar_t* kInUseSentence = L"It is in use by another program.";
inline constexpr const wchar_t* kAccessDeniedSentence = L"Access is denied.";
inline constexpr const wchar_t* kGoneSentence = L"It no longer exists.";
inline constexpr const wchar_t* kNotRegularSentence = L"It is not a regular file.";
inline constexpr const wchar_t* kTooLargeSentence = L"It is too large to read.";
inline constexpr const wchar_t* kNoMemorySentence = L"There is not enough memory to read it.";
inline constexpr const wchar_t* kUnreadableSentence = L"It could not be read.";

// The window's sentence for a failure to read a file: one of the sentences above for the failures a person
// can act on, else the failure's own message.
std::wstring ReadFailureReason(std::exception_ptr Failure);

// The command line's words for a failure to read a file: the failure's own message, as UTF-8. A failure
// that is no exception of the program's or the library's is thrown on.
std::string FailureMessage(std::exception_ptr Failure);

// ---- Evidence ----------------------------------------------------------------------------------------

// The evidence of an answer as its tooltip says it: "Matched 89 50 4E 47 at byte 0", "Matched by its zip
// entry word/document.xml"; empty without evidence.
std::wstring EvidenceText(const TEvidence& Evidence);

// ---- The name ----------------------------------------------------------------------------------------

// The extension on the window's "File Type:" line, without its dot and in the name's own case: from the
// last "." after the last backslash or colon of Path; empty without one ("C:\a.d\photo" has none).
std::wstring ShownExtension(std::wstring_view Path);

// A sentence with a name in it: Before + Name + After. The window may cut Name to fit, never the rest.
struct TSentence {
  std::wstring Before, Name, After;
  std::wstring Whole() const { return Before + Name + After; }
};

// "Renamed from photo.png": the name a rename took away, cut in its stem so that its extension shows.
TSentence RenamedFromSentence(const std::filesystem::path& Old);
// "Named .png, but the content is JPEG": a name the content contradicts, cut in its extension. Without an
// extension, "No extension; the content is JPEG", whole in Before.
TSentence NamedButSentence(const TExtensionFix& Fix, const std::wstring& Content);
// "Rename to photo.jpg": the rename a verdict offers, cut in its stem.
TSentence RenameToSentence(const std::filesystem::path& Target);

inline constexpr const wchar_t* kUndoLink = L"Undo";
inline constexpr const wchar_t* kUndoHint = L"Give the file its old name again (Ctrl+Z)";
// "Cannot undo: photo.jpg has moved or is gone": the renamed file is no longer where the rename left it.
std::wstring CannotUndoNote(const std::filesystem::path& Renamed);
// "Cannot rename: ...": why the rename a verdict would offer cannot work.
std::wstring CannotRenameNote(const std::wstring& Refusal);
// "Not renamed: ...": a rename tried and refused.
std::wstring NotRenamedProblem(const std::wstring& Reason);
inline constexpr const wchar_t* kChangedSinceReadNote = L"Not renamed: it changed since it was read";

} // namespace vex

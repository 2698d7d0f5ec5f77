/*
 * Renames a file only while it is still what was identified, and words each refusal as an
 * ERenameError. RenameIdentified opens the parent folder and passes it to RenameIdentifiedAt,
 * which checks the new name, then the file's stamp or, without one, its format, and calls
 * RenameNoReplaceAt last, so a refusal by these checks leaves both names as they were.
 */
#include "identify/Vex.Rename.h"
#include "identify/Vex.Identify.h"

#include "platform/ScopeExit.h"

#include <optional>

namespace vex {

namespace fs = std::filesystem;

namespace {

plat::String WideOf(const fs::path::string_type& Text) {
#ifdef _WIN32
  return Text;
#else
  return plat::Utf8ToWide(Text);
#endif
}

} // namespace

plat::String ShownFileName(const fs::path& Path) {
  return WideOf(Path.filename().native());
}

plat::String ContentName(const TFormat& Format) {
  plat::String name(Format.ShortName);
  // Only a to z change, whatever the locale: "tiff" gives "TIFF", and digits stay as they are.
  for (auto& c : name)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  return name;
}

void detail::CheckNewName(const fs::path& To) {
  // UTF-16 units on Windows, bytes elsewhere: the unit each system counts its 255 in, and the unit said.
  const auto length = To.filename().native().size();
#ifdef _WIN32
  constexpr std::wstring_view kUnits = L" characters";
#else
  constexpr std::wstring_view kUnits = L" bytes";
#endif
  // 255 units pass and 256 do not; where bytes count, 128 letters of two UTF-8 bytes each are
  // already too many.
  if (length > 255)
    throw ERenameError(TRenameFailure::TooLong, L"The new name would be too long: " +
                                                    std::to_wstring(length) + std::wstring(kUnits) +
                                                    L", and a name may have 255");
#ifdef _WIN32
  // The device names, whatever follows their first dot and whatever their case; the superscript digits
  // count as digits here too.
  auto stem = To.filename().native().substr(0, To.filename().native().find(L'.'));
  // Spaces before the dot do not hide a device name: "con .gif" gives the stem "con ", then "con",
  // then "CON".
  while (!stem.empty() && stem.back() == L' ')
    stem.pop_back();
  for (auto& c : stem)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  // Exactly four units, so COM1 and LPT9 match while COM0 and COM10 do not.
  const bool numbered = stem.size() == 4 && (stem.starts_with(L"COM") || stem.starts_with(L"LPT")) &&
                        ((stem[3] >= L'1' && stem[3] <= L'9') || stem[3] == L'\u00B9' ||
                         stem[3] == L'\u00B2' || stem[3] == L'\u00B3');
  if (numbered || stem == L"CON" || stem == L"PRN" || stem == L"AUX" || stem == L"NUL")
    throw ERenameError(TRenameFailure::Other,
                       L"The new name " + To.filename().native() + L" is a device name Windows reserves");
#endif
}

void RenameIdentifiedAt(std::intptr_t Folder, const fs::path::string_type& Name,
                        const fs::path::string_type& NewName, const fs::path& From, const fs::path& To,
                        const TIdentity& Expected) {
  detail::CheckNewName(To);
  // What the file is now, and the words that say so when it is not what was read.
  const auto identifyNow = [&]() -> TIdentity {
    // Handlers are tried in order, so the broad plat::Exception stays last; placed earlier it
    // would take the specific kinds as Other.
    try {
      return IdentifyFile(Folder, Name, From, TPathKind::Unchecked, false);
    } catch (const EFileNotFound&) {
      throw ERenameError(TRenameFailure::Vanished, ShownFileName(From) + L" no longer exists");
    } catch (const EDirectoryNotFound&) {
      throw ERenameError(TRenameFailure::Vanished, ShownFileName(From) + L" no longer exists");
    } catch (const EAccessDenied& e) {
      throw ERenameError(TRenameFailure::AccessDenied, e.Message());
    } catch (const EFileInUse& e) {
      throw ERenameError(TRenameFailure::InUse, e.Message());
    } catch (const plat::Exception& e) {
      throw ERenameError(TRenameFailure::Other, e.Message());
    }
  };
  // An unnamed format on either side never matches, so an identity with neither stamp nor format
  // is always refused.
  const auto sameFormat = [&](const TIdentity& Now) {
    return Now.Format != nullptr && Expected.Format != nullptr && Now.FileType == Expected.FileType &&
           Now.Format->ShortName == Expected.Format->ShortName;
  };
  // The present format is added only when it differs; new content of the same format gets the
  // plain sentence.
  const auto changed = [&](const TIdentity* Now) {
    return ERenameError(TRenameFailure::Changed,
                        ShownFileName(From) + L" has changed since it was read" +
                            (Now != nullptr && Now->Format != nullptr && !sameFormat(*Now)
                                 ? L": it is " + ContentName(*Now->Format) + L" now"
                                 : L""));
  };
  // A differing stamp refuses even when the format is the same; an equal one spares reading the
  // content again.
  if (Expected.Stamp.Known) {
    if (detail::StampAt(Folder, Name, From) != Expected.Stamp) {
      // Said with what it is now when that can be told; a file that cannot be read now is changed all the
      // same.
      std::optional<TIdentity> now;
      try {
        now = identifyNow();
      } catch (const ERenameError& e) {
        // Vanished says more than Changed, so it goes on to the caller; other failures leave now
        // empty.
        if (e.Kind() == TRenameFailure::Vanished) throw;
      }
      throw changed(now ? &*now : nullptr);
    }
  } else if (const auto now = identifyNow(); !sameFormat(now)) {
    throw changed(&now);
  }
  RenameNoReplaceAt(Folder, Name, NewName, From, To);
}

void RenameIdentified(const fs::path& From, const fs::path& To, const TIdentity& Expected) {
  detail::CheckNewName(To);
  const auto folder = detail::OpenParentFolder(From);
  // Closes the folder on every way out, including a throw from the call below.
  const plat::TScopeExit close([folder]() noexcept { detail::CloseFolder(folder); });
  RenameIdentifiedAt(folder, From.filename().native(), To.filename().native(), From, To, Expected);
}

} // namespace vex

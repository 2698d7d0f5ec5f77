#include "identify/Vex.Rename.h"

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
  for (auto& c : name)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  return name;
}

void detail::CheckNewName(const fs::path& To) {
  // UTF-16 units on Windows, bytes elsewhere: the unit each system counts its 255 in.
  const auto length = To.filename().native().size();
  if (length > 255)
    throw ERenameError(TRenameFailure::TooLong, L"The new name would be too long: " +
                                                    std::to_wstring(length) +
                                                    L" characters, and a name may have 255");
}

void RenameIdentified(const fs::path& From, const fs::path& To, const TIdentity& Expected) {
  detail::CheckNewName(To);
  TIdentity now;
  try {
    now = IdentifyFile(From);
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
  const bool same = now.Format != nullptr && Expected.Format != nullptr &&
                    now.FileType == Expected.FileType && now.Format->ShortName == Expected.Format->ShortName;
  if (!same)
    throw ERenameError(TRenameFailure::Changed,
                       ShownFileName(From) + L" has changed since it was read" +
                           (now.Format != nullptr ? L": it is " + ContentName(*now.Format) + L" now" : L""));
  RenameNoReplace(From, To);
}

} // namespace vex

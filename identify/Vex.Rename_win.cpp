// Renaming without replacing on Windows: MoveFileExW without MOVEFILE_REPLACE_EXISTING fails in the same
// step when the new name exists, and renames a symbolic link or junction itself.

#include "identify/Vex.Rename.h"

#include <windows.h>

namespace vex {

namespace fs = std::filesystem;

void detail::RaiseRenameFailure(std::uint32_t Error, const fs::path& From, const fs::path& To) {
  switch (Error) {
  case ERROR_ALREADY_EXISTS:
  case ERROR_FILE_EXISTS:
    throw ERenameError(TRenameFailure::TargetExists, ShownFileName(To) + L" already exists");
  case ERROR_FILE_NOT_FOUND:
  case ERROR_PATH_NOT_FOUND:
    throw ERenameError(TRenameFailure::Vanished, ShownFileName(From) + L" no longer exists");
  case ERROR_ACCESS_DENIED:
    throw ERenameError(TRenameFailure::AccessDenied, L"Access is denied");
  case ERROR_WRITE_PROTECT:
    throw ERenameError(TRenameFailure::AccessDenied, L"Access is denied: the disk is write-protected");
  case ERROR_SHARING_VIOLATION:
  case ERROR_LOCK_VIOLATION:
    throw ERenameError(TRenameFailure::InUse, L"The file is in use by another program");
  case ERROR_FILENAME_EXCED_RANGE:
  case ERROR_BUFFER_OVERFLOW:
    throw ERenameError(TRenameFailure::TooLong, L"The new name would be too long");
  case ERROR_NOT_SAME_DEVICE:
    throw ERenameError(TRenameFailure::Unsupported, L"The new name is on another drive");
  default:
    throw ERenameError(TRenameFailure::Other,
                       ShownFileName(From) + L" could not be renamed: " + plat::SystemErrorText(Error));
  }
}

void RenameNoReplace(const fs::path& From, const fs::path& To) {
  detail::CheckNewName(To);
  plat::String from, to;
  try {
    // The \\?\ form: a path beyond 260 characters renames as any other.
    from = LongPathOf(From.native());
    to = LongPathOf(To.native());
  } catch (const EPathTooLong&) {
    throw ERenameError(TRenameFailure::TooLong, L"The new name would be too long");
  } catch (const plat::Exception& e) {
    throw ERenameError(TRenameFailure::Other, e.Message());
  }
  // No MOVEFILE_REPLACE_EXISTING: an existing file at To is never replaced; no MOVEFILE_COPY_ALLOWED: the
  // file is renamed, never copied and deleted.
  if (::MoveFileExW(from.c_str(), to.c_str(), 0)) return;
  detail::RaiseRenameFailure(::GetLastError(), From, To);
}

} // namespace vex

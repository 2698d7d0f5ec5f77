// Renaming without replacing on POSIX systems: renameat2's RENAME_NOREPLACE where the file system has it,
// a second hard link and the first one removed where it does not.

#include "identify/Vex.Rename.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace vex {

namespace fs = std::filesystem;

void detail::RaiseRenameFailure(std::uint32_t Error, const fs::path& From, const fs::path& To) {
  switch (static_cast<int>(Error)) {
  case EEXIST:
  case ENOTEMPTY:
    throw ERenameError(TRenameFailure::TargetExists, ShownFileName(To) + L" already exists");
  case ENOENT:
    throw ERenameError(TRenameFailure::Vanished, ShownFileName(From) + L" no longer exists");
  case EACCES:
  case EPERM:
    throw ERenameError(TRenameFailure::AccessDenied, L"Access is denied");
  case EROFS:
    throw ERenameError(TRenameFailure::AccessDenied, L"Access is denied: the disk is read-only");
  case ENAMETOOLONG:
    throw ERenameError(TRenameFailure::TooLong, L"The new name would be too long");
  case EBUSY:
  case ETXTBSY:
    throw ERenameError(TRenameFailure::InUse, L"The file is in use by another program");
  default:
    throw ERenameError(TRenameFailure::Other,
                       ShownFileName(From) + L" could not be renamed: " + plat::SystemErrorText(Error));
  }
}

void RenameByLink(const fs::path& From, const fs::path& To) {
  detail::CheckNewName(To);
  // linkat without AT_SYMLINK_FOLLOW names the link itself, never its target; it fails when To exists.
  if (::linkat(AT_FDCWD, From.c_str(), AT_FDCWD, To.c_str(), 0) != 0) {
    const int error = errno;
    // No hard links here either (FAT, some network shares): no rename is safe.
    if (error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EXDEV)
      throw ERenameError(TRenameFailure::Unsupported,
                         L"This file system cannot rename a file without the risk of replacing another");
    detail::RaiseRenameFailure(static_cast<std::uint32_t>(error), From, To);
  }
  if (::unlink(From.c_str()) != 0) {
    const int error = errno;
    ::unlink(To.c_str()); // the second name goes again: the file keeps its one name
    detail::RaiseRenameFailure(static_cast<std::uint32_t>(error), From, To);
  }
}

void RenameNoReplace(const fs::path& From, const fs::path& To) {
  detail::CheckNewName(To);
  if (::renameat2(AT_FDCWD, From.c_str(), AT_FDCWD, To.c_str(), RENAME_NOREPLACE) == 0) return;
  const int error = errno;
  // EINVAL: the file system does not know the flag; ENOSYS: the kernel has no renameat2.
  if (error == EINVAL || error == ENOSYS) return RenameByLink(From, To);
  detail::RaiseRenameFailure(static_cast<std::uint32_t>(error), From, To);
}

} // namespace vex

// Renaming without replacing on POSIX systems: renameat2's RENAME_NOREPLACE where the file system has it,
// a second hard link and the first one removed where it does not.

#include "identify/Vex.Rename.h"

#include "platform/ScopeExit.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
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

TFileStamp detail::StampAt(std::intptr_t Folder, const fs::path::string_type& Name, const fs::path& From) {
  struct stat st {};
  // Following a link: what its reader read is the file it leads to.
  if (::fstatat(static_cast<int>(Folder), Name.c_str(), &st, 0) != 0) {
    const int error = errno;
    // A link whose file has gone is no longer what was read.
    if (error == ENOENT && ::fstatat(static_cast<int>(Folder), Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
      throw ERenameError(TRenameFailure::Changed, ShownFileName(From) + L" has changed since it was read");
    RaiseRenameFailure(static_cast<std::uint32_t>(error), From, From);
  }
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
          static_cast<std::uint64_t>(st.st_size),
          static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec, true};
}

void detail::CheckFolderAllowsRename(const fs::path& From) {
  const auto parent = From.parent_path();
  if (::faccessat(AT_FDCWD, parent.empty() ? "." : parent.c_str(), W_OK | X_OK, AT_EACCESS) != 0 &&
      errno != ENOENT)
    RaiseRenameFailure(static_cast<std::uint32_t>(errno), From, From);
}

std::intptr_t detail::OpenParentFolder(const fs::path& Path) {
  const auto parent = Path.parent_path();
  const int fd = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    RaiseRenameFailure(static_cast<std::uint32_t>(error == ENOTDIR ? ENOENT : error), Path, Path);
  }
  return fd;
}

void detail::CloseFolder(std::intptr_t Folder) noexcept {
  ::close(static_cast<int>(Folder));
}

namespace {

void RenameByLinkAt(int Folder, const fs::path::string_type& Name, const fs::path::string_type& NewName,
                    const fs::path& From, const fs::path& To) {
  // linkat without AT_SYMLINK_FOLLOW names the link itself, never its target; it fails when To exists.
  if (::linkat(Folder, Name.c_str(), Folder, NewName.c_str(), 0) != 0) {
    const int error = errno;
    // No hard links here either (FAT, some network shares): no rename is safe.
    if (error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EXDEV)
      throw ERenameError(TRenameFailure::Unsupported,
                         L"This file system cannot rename a file without the risk of replacing another");
    detail::RaiseRenameFailure(static_cast<std::uint32_t>(error), From, To);
  }
  if (::unlinkat(Folder, Name.c_str(), 0) != 0) {
    const int error = errno;
    ::unlinkat(Folder, NewName.c_str(), 0); // the second name goes again: the file keeps its one name
    detail::RaiseRenameFailure(static_cast<std::uint32_t>(error), From, To);
  }
}

} // namespace

void RenameByLink(const fs::path& From, const fs::path& To) {
  detail::CheckNewName(To);
  const auto folder = detail::OpenParentFolder(From);
  const plat::TScopeExit close([folder]() noexcept { detail::CloseFolder(folder); });
  RenameByLinkAt(static_cast<int>(folder), From.filename().native(), To.filename().native(), From, To);
}

void RenameNoReplaceAt(std::intptr_t Folder, const fs::path::string_type& Name,
                       const fs::path::string_type& NewName, const fs::path& From, const fs::path& To) {
  detail::CheckNewName(To);
  const int folder = static_cast<int>(Folder);
  if (::renameat2(folder, Name.c_str(), folder, NewName.c_str(), RENAME_NOREPLACE) == 0) return;
  const int error = errno;
  // EINVAL: the file system does not know the flag; ENOSYS: the kernel has no renameat2.
  if (error == EINVAL || error == ENOSYS) return RenameByLinkAt(folder, Name, NewName, From, To);
  detail::RaiseRenameFailure(static_cast<std::uint32_t>(error), From, To);
}

void RenameNoReplace(const fs::path& From, const fs::path& To) {
  detail::CheckNewName(To);
  const auto folder = detail::OpenParentFolder(From);
  const plat::TScopeExit close([folder]() noexcept { detail::CloseFolder(folder); });
  RenameNoReplaceAt(folder, From.filename().native(), To.filename().native(), From, To);
}

} // namespace vex

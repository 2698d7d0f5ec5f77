// Reading a file's leading bytes on POSIX systems.

#include "identify/Vex.Files.h"
#include "platform/ScopeExit.h"

#include <cerrno>
#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vex {

namespace {

plat::String Shown(const std::string& FileName) {
  return plat::Utf8ToWide(FileName);
}
plat::String Shown(const std::filesystem::path& FileName) {
  return Shown(FileName.native());
}

bool FolderExists(const std::filesystem::path& Folder) {
  struct stat st {};
  return ::stat(Folder.empty() ? "." : Folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsSocket(const std::filesystem::path& FileName) {
  struct stat st {};
  return ::stat(FileName.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

[[noreturn]] void RaiseOpenFailure(int Error, const std::filesystem::path& FileName) {
  const auto shown = Shown(FileName);
  switch (Error) {
  case ENOENT:
    if (FolderExists(FileName.parent_path())) throw EFileNotFound(L"The file does not exist", shown);
    throw EDirectoryNotFound(L"The folder does not exist", shown);
  case ENOTDIR:
    throw EDirectoryNotFound(L"The folder does not exist", shown);
  case EACCES:
  case EPERM:
    throw EAccessDenied(L"Access is denied", shown);
  case ENAMETOOLONG:
    throw EPathTooLong(L"The path is too long", shown);
  case ELOOP:
    throw EInvalidPath(L"The path is not valid: it loops through symbolic links", shown);
  case ETXTBSY:
    throw EFileInUse(L"The file is in use by another program", shown);
  case ENXIO:
  case ENODEV:
  case EOPNOTSUPP:
    // Opening a socket fails like opening a device that is not there.
    if (IsSocket(FileName)) throw ENotRegularFile(L"The path is not a regular file", shown);
    throw ENotRegularFile(L"The path is a device, not a file", shown);
  default:
    throw EFileOpenFailure(
        L"The file could not be opened: " + plat::SystemErrorText(static_cast<std::uint32_t>(Error)), shown);
  }
}

// Only a truly empty path is empty: " " and "\r" are names a file may have.
void ValidatePath(const std::filesystem::path& FileName) {
  const auto& text = FileName.native();
  if (text.empty()) throw EInvalidPath(L"The path is empty", Shown(FileName));
  if (text.find('\0') != std::string::npos)
    throw EInvalidPath(L"The path contains characters that are not allowed", Shown(FileName));
}

void RefuseIrregular(const struct stat& St, const std::string& FileName) {
  if (S_ISREG(St.st_mode)) return;
  const auto shown = Shown(FileName);
  if (S_ISDIR(St.st_mode)) throw ENotRegularFile(L"The path is a folder, not a file", shown);
  if (S_ISCHR(St.st_mode) || S_ISBLK(St.st_mode))
    throw ENotRegularFile(L"The path is a device, not a file", shown);
  if (S_ISFIFO(St.st_mode)) throw ENotRegularFile(L"The path is a pipe, not a file", shown);
  throw ENotRegularFile(L"The path is not a regular file", shown);
}

} // namespace

// Sharing has no counterpart here: no mode of open() keeps other processes from writing.
TFileReader::TFileReader(const std::filesystem::path& FileName, TPathKind Kind, TSharing)
    : FFileName(FileName.native()) {
  ValidatePath(FileName);
  // Non-blocking so that a FIFO or device cannot hold the open; it is refused right after by its type.
  const int fd = ::open(FileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) RaiseOpenFailure(errno, FileName);
  FHandle = fd;
  // Until the constructor ends the reader's destructor does not run: close the file on the way out.
  plat::TScopeExit closeOnFailure([fd]() noexcept { ::close(fd); });
  if (Kind != TPathKind::ListedAsFile) CheckKindAndSize();
  closeOnFailure.Release();
}

TFileReader::TFileReader(std::intptr_t Folder, const std::filesystem::path::string_type& Name,
                         const std::filesystem::path& FileName, TPathKind Kind)
    : FFileName(FileName.native()) {
  ValidatePath(FileName);
  if (Name.empty() || Name.find('/') != std::string::npos)
    throw EInvalidPath(L"The path is not valid", Shown(FileName));
  const int fd =
      ::openat(static_cast<int>(Folder), Name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) RaiseOpenFailure(errno, FileName);
  FHandle = fd;
  plat::TScopeExit closeOnFailure([fd]() noexcept { ::close(fd); });
  if (Kind != TPathKind::ListedAsFile) CheckKindAndSize();
  closeOnFailure.Release();
}

TFileStamp StampOfHandle(std::intptr_t Handle) {
  struct stat st {};
  if (::fstat(static_cast<int>(Handle), &st) != 0) return {};
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
          static_cast<std::uint64_t>(st.st_size),
          static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec, true};
}

void TFileReader::CheckKindAndSize() {
  struct stat st {};
  if (::fstat(static_cast<int>(FHandle), &st) != 0) RaiseOpenFailure(errno, std::filesystem::path(FFileName));
  RefuseIrregular(st, FFileName);
  FSize = static_cast<std::uint64_t>(st.st_size);
  FSizeKnown = true;
}

TFileReader::~TFileReader() {
  ::close(static_cast<int>(FHandle));
}

plat::String TFileReader::ShownName() const {
  return Shown(FFileName);
}

std::size_t TFileReader::ReadSome(std::uint64_t Offset, std::span<std::uint8_t> Buffer) {
  for (;;) {
    const ssize_t got = ::pread(static_cast<int>(FHandle), Buffer.data(),
                                std::min<std::size_t>(Buffer.size(), 1u << 30), static_cast<off_t>(Offset));
    if (got >= 0) return static_cast<std::size_t>(got);
    const int error = errno;
    if (error == EINTR) continue;
    // A listed file that became a folder, pipe or device since: refused by its kind.
    if (!FSizeKnown) CheckKindAndSize();
    // Some files of the system refuse their reader only when read: said as when they refuse the open.
    if (error == EACCES || error == EPERM) throw EFileReadFailure(L"Access is denied", ShownName());
    throw EFileReadFailure(L"The file could not be read: " +
                               plat::SystemErrorText(static_cast<std::uint32_t>(error)),
                           ShownName());
  }
}

} // namespace vex

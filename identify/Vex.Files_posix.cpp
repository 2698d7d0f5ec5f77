// Reading a file's leading bytes on POSIX systems.

#include "identify/Vex.Files.h"

#include <cerrno>
#include <limits>
#include <new>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vex {

namespace {

class TFileDescriptor {
public:
  explicit TFileDescriptor(int Fd) : FFd(Fd) {}
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;
  ~TFileDescriptor() {
    if (FFd >= 0) ::close(FFd);
  }
  int Get() const noexcept { return FFd; }

private:
  int FFd;
};

plat::String Shown(const std::filesystem::path& FileName) {
  return plat::Utf8ToWide(FileName.native());
}

plat::String SystemReason(int Error) {
  return plat::Utf8ToWide(std::generic_category().message(Error));
}

bool FolderExists(const std::filesystem::path& Folder) {
  struct stat st {};
  return ::stat(Folder.empty() ? "." : Folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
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
    throw ENotRegularFile(L"The path is a device, not a file", shown);
  default:
    throw EFileOpenFailure(L"The file could not be opened: " + SystemReason(Error), shown);
  }
}

void ValidatePath(const std::filesystem::path& FileName) {
  const auto& text = FileName.native();
  bool blank = true;
  for (const char c : text) {
    if (c == '\0') throw EInvalidPath(L"The path contains characters that are not allowed", Shown(FileName));
    if (static_cast<unsigned char>(c) > ' ') blank = false;
  }
  if (blank) throw EInvalidPath(L"The path is empty", Shown(FileName));
}

void RefuseIrregular(const struct stat& St, const std::filesystem::path& FileName) {
  if (S_ISREG(St.st_mode)) return;
  if (S_ISDIR(St.st_mode)) throw ENotRegularFile(L"The path is a folder, not a file", Shown(FileName));
  if (S_ISCHR(St.st_mode) || S_ISBLK(St.st_mode))
    throw ENotRegularFile(L"The path is a device, not a file", Shown(FileName));
  throw ENotRegularFile(L"The path is a pipe or socket, not a file", Shown(FileName));
}

// Opens the file, refuses what is no regular file, and reads its first min(size, Limit) bytes (all of them
// for -1) into the memory BufferFor(count) hands out. Answers the count.
template <class TBufferFor>
std::size_t ReadBytes(const std::filesystem::path& FileName, std::int64_t Limit, TBufferFor BufferFor) {
  if (Limit < -1) throw plat::EInvalidOperation(L"The byte limit must be -1 (whole file) or at least 0");
  ValidatePath(FileName);

  // Non-blocking so that a FIFO or device cannot hold the open; it is refused right after by its type.
  const TFileDescriptor fd(::open(FileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.Get() < 0) RaiseOpenFailure(errno, FileName);

  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) RaiseOpenFailure(errno, FileName);
  RefuseIrregular(st, FileName);

  const auto size = static_cast<std::uint64_t>(st.st_size);
  const std::uint64_t wanted = Limit >= 0 ? std::min(size, static_cast<std::uint64_t>(Limit)) : size;
  if (wanted > std::numeric_limits<std::size_t>::max() / 2)
    throw EFileTooLarge(L"The file is too large to read into memory", Shown(FileName));
  const auto count = static_cast<std::size_t>(wanted);
  std::uint8_t* const buffer = BufferFor(count);

  std::size_t done = 0;
  while (done < count) {
    const ssize_t got = ::read(fd.Get(), buffer + done, count - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw EFileReadFailure(L"The file could not be read: " + SystemReason(errno), Shown(FileName));
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  // The size was taken when the file was opened; a file that shrank since then is not what was measured.
  if (done < count)
    throw EFileReadFailure(L"The file could not be read completely: it became shorter while being read",
                           Shown(FileName));
  return count;
}

} // namespace

std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& FileName, std::int64_t Limit) {
  std::vector<std::uint8_t> bytes;
  ReadBytes(FileName, Limit, [&](std::size_t Count) {
    try {
      bytes.resize(Count);
    } catch (const std::bad_alloc&) {
      throw EFileTooLarge(L"The file is too large to read into memory", Shown(FileName));
    } catch (const std::length_error&) {
      throw EFileTooLarge(L"The file is too large to read into memory", Shown(FileName));
    }
    return bytes.data();
  });
  return bytes;
}

std::size_t ReadLeadingBytes(const std::filesystem::path& FileName, std::span<std::uint8_t> Buffer) {
  return ReadBytes(FileName, static_cast<std::int64_t>(Buffer.size()),
                   [&](std::size_t) { return Buffer.data(); });
}

} // namespace vex

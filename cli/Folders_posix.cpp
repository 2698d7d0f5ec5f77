// Listing folders on POSIX systems: readdir's type field, with a stat only for links and for file
// systems that do not fill it in.

#include "cli/Folders.h"

#include "platform/ScopeExit.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {

namespace {

std::string ReasonOf(int Error) {
  switch (Error) {
  case ENOENT:
    return "The folder does not exist";
  case EACCES:
  case EPERM:
    return "Access is denied";
  case ENOTDIR:
    return "The path is not a folder";
  case ENAMETOOLONG:
    return "The path is too long";
  default:
    return "The folder could not be read: " + std::generic_category().message(Error);
  }
}

TEntryKind KindOf(const std::string& Path, unsigned char Type) {
  struct stat st {};
  if (Type == DT_DIR) return TEntryKind::Folder;
  if (Type == DT_LNK) return ::stat(Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? TEntryKind::LinkedFolder : TEntryKind::Other;
  if (Type == DT_REG) return TEntryKind::File;
  if (Type != DT_UNKNOWN) return TEntryKind::Other;
  if (::lstat(Path.c_str(), &st) != 0) return TEntryKind::Other;
  if (S_ISDIR(st.st_mode)) return TEntryKind::Folder;
  if (S_ISREG(st.st_mode)) return TEntryKind::File;
  if (S_ISLNK(st.st_mode)) return KindOf(Path, DT_LNK);
  return TEntryKind::Other;
}

} // namespace

#ifdef __linux__
// Reads the entries straight from the kernel: opendir would also ask the folder's size and block size (a
// stat per folder) only to size a buffer, and would read them in smaller pieces.
bool ListFolder(const TNativeString& Folder, std::vector<TFolderEntry>& Entries, std::string& Reason) {
  const int fd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    Reason = ReasonOf(errno);
    return false;
  }
  const plat::TScopeExit closeFolder([fd]() noexcept { ::close(fd); });
  constexpr std::size_t kBufferSize = 64 * 1024;
  const std::unique_ptr<char[]> buffer(new char[kBufferSize]);
  std::string path = Folder;
  if (path.empty() || path.back() != '/') path += '/';
  const auto base = path.size();
  for (;;) {
    const ssize_t got = ::getdents64(fd, buffer.get(), kBufferSize);
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      Reason = ReasonOf(errno);
      return false;
    }
    for (ssize_t at = 0; at < got;) {
      dirent64 entry;
      // The records are packed by the kernel; copy the fixed part out rather than trust its alignment.
      std::memcpy(&entry, buffer.get() + at, offsetof(dirent64, d_name));
      const char* name = buffer.get() + at + offsetof(dirent64, d_name);
      at += entry.d_reclen;
      const std::string_view shown(name);
      if (shown == "." || shown == "..") continue;
      path.resize(base);
      path += shown;
      Entries.push_back({std::string(shown), KindOf(path, entry.d_type)});
    }
  }
}
#else
bool ListFolder(const TNativeString& Folder, std::vector<TFolderEntry>& Entries, std::string& Reason) {
  DIR* dir = ::opendir(Folder.c_str());
  if (dir == nullptr) {
    Reason = ReasonOf(errno);
    return false;
  }
  std::string path = Folder;
  if (path.empty() || path.back() != '/') path += '/';
  const auto base = path.size();
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    path.resize(base);
    path += name;
    Entries.push_back({std::string(name), KindOf(path, entry->d_type)});
  }
  const int error = errno;
  ::closedir(dir);
  if (error != 0) {
    Reason = ReasonOf(error);
    return false;
  }
  return true;
}
#endif

} // namespace cli

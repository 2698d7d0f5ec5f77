// Listing folders on POSIX systems: readdir's type field, with a stat only for links and for file
// systems that do not fill it in.

#include "cli/Folders.h"

#include "platform/ScopeExit.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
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

// Collects a folder's entries (not "." and "..") with their kinds; the folder's path, ending in '/', is
// kept to join each name onto.
class TEntrySink {
public:
  TEntrySink(const TNativeString& Folder, std::vector<TFolderEntry>& Entries) : FEntries(Entries), FPath(Folder) {
    if (FPath.empty() || FPath.back() != '/') FPath += '/';
    FBase = FPath.size();
  }

  void Add(std::string_view Name, unsigned char Type) {
    if (Name == "." || Name == "..") return;
    FPath.resize(FBase);
    FPath += Name;
    FEntries.push_back({std::string(Name), KindOf(FPath, Type)});
  }

private:
  std::vector<TFolderEntry>& FEntries;
  std::string FPath;
  std::size_t FBase;
};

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
  TEntrySink sink(Folder, Entries);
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
      sink.Add(buffer.get() + at + offsetof(dirent64, d_name), entry.d_type);
      at += entry.d_reclen;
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
  TEntrySink sink(Folder, Entries);
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    sink.Add(entry->d_name, entry->d_type);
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

// Listing folders on POSIX systems: the directory entry's type, with a stat only for links and for file
// systems that do not fill it in. Each folder is opened from its parent's descriptor, never through a link.

#include "cli/Folders.h"

#include "platform/ScopeExit.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __linux__
#include <sched.h>
#include <sys/syscall.h>
#endif

namespace cli {

TFolderHandle::~TFolderHandle() {
  ::close(static_cast<int>(FHandle));
}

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

TEntryKind KindOf(int Folder, const char* Name, unsigned char Type) {
  struct stat st {};
  if (Type == DT_DIR) return TEntryKind::Folder;
  if (Type == DT_LNK)
    return ::fstatat(Folder, Name, &st, 0) == 0 && S_ISDIR(st.st_mode) ? TEntryKind::LinkedFolder
                                                                       : TEntryKind::Other;
  if (Type == DT_REG) return TEntryKind::File;
  if (Type != DT_UNKNOWN) return TEntryKind::Other;
  if (::fstatat(Folder, Name, &st, AT_SYMLINK_NOFOLLOW) != 0) return TEntryKind::Other;
  if (S_ISDIR(st.st_mode)) return TEntryKind::Folder;
  if (S_ISREG(st.st_mode)) return TEntryKind::File;
  if (S_ISLNK(st.st_mode)) return KindOf(Folder, Name, DT_LNK);
  return TEntryKind::Other;
}

// Collects a folder's entries (not "." and "..") with their kinds.
// Full once they take more than MaxBytes.
class TEntrySink {
public:
  TEntrySink(int Folder, std::vector<TFolderEntry>& Entries, std::size_t MaxBytes)
      : FFolder(Folder), FEntries(Entries), FRoom(MaxBytes) {}

  void Add(const char* Name, unsigned char Type, std::uint64_t Id) {
    const std::string_view name = Name;
    if (name == "." || name == ".." || Full()) return;
    FEntries.push_back({std::string(name), KindOf(FFolder, Name, Type), Id});
    const auto bytes = BytesOf(FEntries.back());
    if (bytes > FRoom) {
      FFull = true;
      FEntries.clear();
      FEntries.shrink_to_fit();
    } else {
      FRoom -= bytes;
    }
  }
  bool Full() const { return FFull; }

private:
  int FFolder;
  std::vector<TFolderEntry>& FEntries;
  std::size_t FRoom;
  bool FFull = false;
};

#ifdef __linux__
// Reads the entries straight from the kernel: opendir would also ask the folder's size and block size (a
// stat per folder) only to size a buffer, and would read them in smaller pieces.
bool ReadEntries(int Folder, TEntrySink& Sink, int& Error) {
  constexpr std::size_t kBufferSize = 64 * 1024;
  const std::unique_ptr<char[]> buffer(new char[kBufferSize]);
  while (!Sink.Full()) {
    const ssize_t got = ::getdents64(Folder, buffer.get(), kBufferSize);
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      Error = errno;
      return false;
    }
    for (ssize_t at = 0; at < got;) {
      dirent64 entry;
      // The records are packed by the kernel; copy the fixed part out rather than trust its alignment.
      std::memcpy(&entry, buffer.get() + at, offsetof(dirent64, d_name));
      Sink.Add(buffer.get() + at + offsetof(dirent64, d_name), entry.d_type, entry.d_ino);
      at += entry.d_reclen;
    }
  }
  return true;
}
#else
bool ReadEntries(int Folder, TEntrySink& Sink, int& Error) {
  const int own = ::dup(Folder);
  DIR* dir = own < 0 ? nullptr : ::fdopendir(own);
  if (dir == nullptr) {
    Error = errno;
    if (own >= 0) ::close(own);
    return false;
  }
  while (!Sink.Full()) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    Sink.Add(entry->d_name, entry->d_type, entry->d_ino);
  }
  Error = errno;
  ::closedir(dir);
  return Error == 0;
}
#endif

} // namespace

#ifdef __linux__
bool UseOwnDescriptorTable() noexcept {
  return ::unshare(CLONE_FILES) == 0;
}

TFolderCopies::~TFolderCopies() {
  for (std::size_t i = 0; i < FCount; ++i)
    ::close(FCopies[i].Fd);
}

int TFolderCopies::CopyOf(int Process, const TFolderHandle& Folder) {
  for (std::size_t i = 0; i < FCount; ++i)
    if (FCopies[i].Serial == Folder.Serial()) return FCopies[i].Fd;
  if (Folder.Inode == 0 || FRefused) return -1;
  const int copy = static_cast<int>(::syscall(SYS_pidfd_getfd, Process, static_cast<int>(Folder.Get()), 0));
  if (copy < 0) {
    // Not allowed here (an older kernel, a sandbox): every file is opened by its path from now on.
    FRefused = errno == ENOSYS || errno == EPERM || errno == EACCES;
    return -1;
  }
  // The same folder, or nothing: a number of another table would name another file.
  struct stat st {};
  if (::fstat(copy, &st) != 0 || static_cast<std::uint64_t>(st.st_dev) != Folder.Device ||
      static_cast<std::uint64_t>(st.st_ino) != Folder.Inode) {
    ::close(copy);
    return -1;
  }
  TCopy* slot = nullptr;
  if (FCount < kKept) {
    slot = &FCopies[FCount++];
  } else { // the oldest goes: a worker's items come folder after folder
    slot = &FCopies[FNext];
    ::close(slot->Fd);
    FNext = (FNext + 1) % kKept;
  }
  *slot = {Folder.Serial(), copy};
  FMade.fetch_add(1, std::memory_order_relaxed);
  return copy;
}
#endif

std::size_t AllowOpenFolders() {
  // The walk holds the folders whose files are in flight open (at most a window of them): a soft limit
  // of 1,024 descriptors is raised towards the hard one, as far as 65,536.
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 64;
  const rlim_t wanted =
      limit.rlim_max == RLIM_INFINITY ? rlim_t{65536} : std::min<rlim_t>(limit.rlim_max, 65536);
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
    limit.rlim_cur = wanted;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::getrlimit(RLIMIT_NOFILE, &limit);
  }
  const rlim_t have = limit.rlim_cur == RLIM_INFINITY ? rlim_t{65536} : limit.rlim_cur;
  return static_cast<std::size_t>(have / 2);
}

TListOutcome ListFolder(const TFolderHandle* Parent, const TNativeString& Name, const TNativeString& Path,
                        std::uint64_t, std::vector<TFolderEntry>& Entries, std::string& Reason,
                        TFolderRef& Opened, std::size_t MaxBytes) {
  // A folder named by its path must fit the system's limit; one opened from its parent need not (the walk
  // opens every folder and file from the one that holds it), so a tree goes as deep as it goes.
  if (!Parent && Path.size() >= PATH_MAX) {
    Reason = ReasonOf(ENAMETOOLONG);
    return TListOutcome::Failed;
  }
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC;
  const int fd = Parent ? ::openat(static_cast<int>(Parent->Get()), Name.c_str(), kFlags | O_NOFOLLOW)
                        : ::open(Path.c_str(), kFlags);
  if (fd < 0) {
    const int error = errno;
    // A link refused by O_NOFOLLOW (ELOOP, or ENOTDIR where O_DIRECTORY is checked first).
    struct stat st {};
    if (Parent && (error == ELOOP || error == ENOTDIR) &&
        ::fstatat(static_cast<int>(Parent->Get()), Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(st.st_mode))
      return TListOutcome::Link;
    Reason = ReasonOf(error);
    return TListOutcome::Failed;
  }
  auto folder = std::make_shared<TFolderHandle>(fd);
#ifdef __linux__
  // What a worker's copy of the handle is checked against.
  if (struct stat st{}; ::fstat(fd, &st) == 0) {
    folder->Device = static_cast<std::uint64_t>(st.st_dev);
    folder->Inode = static_cast<std::uint64_t>(st.st_ino);
  }
#endif
  int error = 0;
  TEntrySink sink(fd, Entries, MaxBytes);
  if (!ReadEntries(fd, sink, error)) {
    Reason = ReasonOf(error);
    return TListOutcome::Failed;
  }
  if (sink.Full()) return TListOutcome::TooLarge;
  if (!Entries.empty()) Opened = std::move(folder);
  return TListOutcome::Listed;
}

} // namespace cli

#pragma once
// Listing a folder for sigrove-cli's walk, with what each entry is, from the listing itself where the
// system says it (no extra call per file).

#include "cli/Cli.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace cli {

enum class TEntryKind {
  Folder,       // walked into
  LinkedFolder, // a symbolic link, junction or other reparse point to a folder: never followed
  File,         // a regular file, as the listing says
  Other,        // a link to a file, a device, a kind the listing does not tell...: identified (and refused
                // if no regular file)
};

struct TFolderEntry {
  TNativeString Name;
  TEntryKind Kind;
  std::uint64_t Id = 0; // the entry's file number in its volume, where the listing tells it (0 otherwise)
};

// A folder held open while its subfolders (and files) may still be opened from it.
class TFolderHandle {
public:
  explicit TFolderHandle(std::intptr_t Handle) noexcept
      : FHandle(Handle), FSerial(TCount::Made.fetch_add(1, std::memory_order_relaxed) + 1) {}
  TFolderHandle(const TFolderHandle&) = delete;
  TFolderHandle& operator=(const TFolderHandle&) = delete;
  ~TFolderHandle();
  std::intptr_t Get() const noexcept { return FHandle; }
  // A number no other folder handle of the process has had: a worker's copy of the handle is found by it.
  std::uint64_t Serial() const noexcept { return FSerial; }
  // The folder's device and file number, where ListFolder asked them (0 otherwise): a copy of the handle
  // is checked against them.
  std::uint64_t Device = 0, Inode = 0;
  // How many folders the process holds open now.
  static std::size_t OpenCount() noexcept { return TCount::Open.load(std::memory_order_relaxed); }

private:
  struct TCount {
    static inline std::atomic<std::size_t> Open{0};
    static inline std::atomic<std::uint64_t> Made{0};
    TCount() noexcept { Open.fetch_add(1, std::memory_order_relaxed); }
    ~TCount() { Open.fetch_sub(1, std::memory_order_relaxed); }
    TCount(const TCount&) = delete;
    TCount& operator=(const TCount&) = delete;
  };
  std::intptr_t FHandle; // a descriptor, or a HANDLE on Windows
  std::uint64_t FSerial;
  TCount FCount;
};
using TFolderRef = std::shared_ptr<TFolderHandle>;

// Lets the process hold as many folders open as the walk keeps (POSIX systems start with a small limit of
// descriptors), and answers how many folders it may keep open for the files waiting to be read: half the
// descriptors it may have, the rest left for the files being read and the folders being listed.
std::size_t AllowOpenFolders();

enum class TListOutcome {
  Listed,
  Failed,   // Reason says why
  Link,     // the subfolder became a link to elsewhere since its parent was listed: not followed, not listed
  TooLarge, // its entries would take more than MaxBytes: listing stopped, no entries kept
};

// The memory an entry takes in a listing, about: the entry and a name too long to sit inside it.
inline std::size_t BytesOf(const TFolderEntry& Entry) {
  const auto inside = TNativeString().capacity();
  return sizeof(TFolderEntry) +
         (Entry.Name.size() > inside ? (Entry.Name.size() + 1) * sizeof(Entry.Name[0]) : 0);
}

// Lists a folder: with no Parent, Path is opened as given (links followed: a person named it); with a
// Parent, the subfolder Name of that open folder is opened without following a link, so that a folder
// swapped for a link during the walk never leads it out of the tree (ExpectedId, when not 0, is the file
// number the parent's listing gave it, which the opened folder must still have). Path is the folder's
// whole path, for the limits of the system. Entries get every entry but "." and "..", in the system's
// order; Opened keeps the folder open when it holds anything, for its subfolders and files to be opened
// from it. Reason is a sentence a person reads ("Access is denied"). A listing whose entries would take
// more than MaxBytes (by BytesOf) stops there: TooLarge, with no entries.
#ifdef __linux__
// A worker's own descriptor table (see TFolderCopies): true when the calling thread now has one, a copy of
// the process's table as it is; false when the system refuses (the thread then shares the table).
bool UseOwnDescriptorTable() noexcept;

// Copies of folder handles of the process's table in a thread's own table, the few most recent kept.
class TFolderCopies {
public:
  TFolderCopies() = default;
  TFolderCopies(const TFolderCopies&) = delete;
  TFolderCopies& operator=(const TFolderCopies&) = delete;
  ~TFolderCopies();
  // Opens the process's handle once (Process: a pidfd of the process's main thread, whose table holds the
  // folder handles) and answers the copy in this thread's table, checked to be the same folder; -1 when no
  // copy could be made.
  int CopyOf(int Process, const TFolderHandle& Folder);
  // How many copies the process has made so far.
  static std::size_t Made() noexcept { return FMade.load(std::memory_order_relaxed); }

private:
  static inline std::atomic<std::size_t> FMade{0};
  static constexpr std::size_t kKept = 8;
  struct TCopy {
    std::uint64_t Serial;
    int Fd;
  };
  TCopy FCopies[kKept] = {};
  std::size_t FCount = 0, FNext = 0;
  bool FRefused = false;
};
#endif

TListOutcome ListFolder(const TFolderHandle* Parent, const TNativeString& Name, const TNativeString& Path,
                        std::uint64_t ExpectedId, std::vector<TFolderEntry>& Entries, std::string& Reason,
                        TFolderRef& Opened, std::size_t MaxBytes = SIZE_MAX);

} // namespace cli

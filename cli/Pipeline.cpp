// The walk of a run and its jobs: folders listed from the folders that hold them, files identified by
// up to N threads, answers handed back in the walk's order.

#include "cli/Pipeline.h"

#include "identify/Vex.Identify.h"
#include "identify/Vex.Files.h"
#include "identify/Vex.Words.h"
#include "platform/ScopeExit.h"
#include "platform/Threads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <set>
#include <unordered_map>
#include <system_error>
#include <thread>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace cli {
namespace fs = std::filesystem;

namespace {

// Folder / Name as std::filesystem::path joins them (a separator only where the folder lacks one, none after
// a bare drive such as "C:"), without parsing the folder's components for every file.
// Into Path, keeping its room.
void JoinInto(TNativeString& Path, const TNativeString& Folder, const TNativeString& Name) {
  const auto separator = fs::path::preferred_separator;
  bool needs = !Folder.empty() && Folder.back() != separator && Folder.back() != '/';
#ifdef _WIN32
  if (Folder.size() == 2 && Folder[1] == L':') needs = false;
#endif
  Path.reserve(Folder.size() + 1 + Name.size());
  Path.assign(Folder);
  if (needs) Path += separator;
  Path.append(Name);
}

TNativeString Join(const TNativeString& Folder, const TNativeString& Name) {
  TNativeString path;
  JoinInto(path, Folder, Name);
  return path;
}

// A worker's own descriptor table (Linux): every open and close of one thread takes the lock of the table
// it uses, and threads that share one table wait for each other there (15 threads sharing one went no
// faster than 4). The folder handles live in the process's table; a worker opens a file from its own copy
// of the handle.
#ifdef __linux__
struct TOwnTable {
  int Process = -1; // a pidfd of the thread whose table holds the folder handles
  TFolderCopies Copies;
};
#else
struct TOwnTable {};
#endif

// What identifying one file gives; runs on any thread. With Renames the file's stamp is asked too and its
// folder stays held for the rename, which is made through it. With Own (a worker with its own table) the
// folder is opened through the worker's copy, and the item keeps its folder: a folder handle is closed only
// in the table that holds it, by the run's thread.
void Identify(TItem& Item, bool Recursive, bool Renames, TOwnTable* Own = nullptr) {
  try {
    // The folder closes once its last file is read (or renamed), whatever the file gave.
    // (Else the item holds it until it is written: no count is taken here.)
    const TFolderRef held = Renames || Own != nullptr ? nullptr : std::move(Item.Folder);
    const TFolderHandle* folder = held ? held.get() : Item.Folder.get();
    std::intptr_t handle = folder ? folder->Get() : -1;
#ifdef __linux__
    if (folder && Own != nullptr) handle = Own->Copies.CopyOf(Own->Process, *folder); // -1: by its path
#endif
    // Taken apart here, on the thread that reads the file: the walk's thread only joins names.
    const fs::path path(Item.Path);
    Item.Identity = handle >= 0 ? vex::IdentifyFile(handle, Item.Name, path, Item.Kind, Renames)
                                : vex::IdentifyFile(path, Item.Kind, vex::TSharing::Everyone, Renames);
  } catch (const vex::ENotRegularFile& e) {
    std::error_code error;
    const bool folder = !Recursive && fs::is_directory(fs::path(Item.Path), error);
    Item.Failure = vex::FailureMessage(std::current_exception()) +
                   (folder ? " (use -r to identify the files in it)" : "");
  } catch (const std::exception&) {
    Item.Failure = vex::FailureMessage(std::current_exception());
  }
}

#ifdef __linux__
constexpr bool kCountsWaits = true;
#else
constexpr bool kCountsWaits = false;
#endif

// How often the calling thread has given up the processor to wait (for a disk, mostly: not when another
// thread took the processor from it) so far, where the system counts it.
std::uint64_t WaitsOfThisThread() {
#ifdef __linux__
  rusage usage{};
  if (::getrusage(RUSAGE_THREAD, &usage) == 0) return static_cast<std::uint64_t>(usage.ru_nvcsw);
#endif
  return 0;
}

// A lock whose holders keep it for a moment only (a few hundred nanoseconds), taken by several threads for
// every folder: one that finds it held tries again for about as long before it sleeps, since a sleep and a
// wake-up cost far more than the wait, and a thread woken for a lock already taken again only sleeps anew.
class TBriefLock {
public:
  void lock() {
    for (int i = 0; i < kTries; ++i) {
      if (FMutex.try_lock()) return;
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
    FMutex.lock();
  }
  bool try_lock() {
    return FMutex.try_lock();
  }
  void unlock() {
    FMutex.unlock();
  }

private:
  static constexpr int kTries = 20;
  std::mutex FMutex;
};

} // namespace

struct TListing;

// A folder's entries, or why it could not be listed.
struct TListed {
  TListOutcome Outcome = TListOutcome::Failed;
  std::vector<TFolderEntry> Entries; // sorted
  std::string Reason;
  TFolderRef Handle; // kept open for its subfolders
  // Its subfolders already handed to the workers to list (the entry and its listing, in entry order), and
  // the first entry not yet looked at for that.
  std::vector<std::pair<std::size_t, TListing*>> Queued;
  std::size_t NextQueued = 0;
  bool Ahead = false; // made by a worker, whose heap its memory goes back to (see TPipeline::Bury)
};

// Where a folder of the walk is: a path given (no parent), or a subfolder of a folder held open.
struct TFolderPlace {
  TFolderRef Parent;
  TNativeString Name;
  TNativeString Path;
  std::uint64_t Id = 0;
};

// A folder's entries in name order, so that two runs over the same tree print the same lines; runs on any
// thread.
TListed ListSorted(const TFolderPlace& Place, std::size_t MaxBytes = SIZE_MAX) {
  TListed listed;
  listed.Outcome = ListFolder(Place.Parent.get(), Place.Name, Place.Path, Place.Id, listed.Entries,
                              listed.Reason, listed.Handle, MaxBytes);
  if (listed.Outcome == TListOutcome::Listed)
    std::sort(listed.Entries.begin(), listed.Entries.end(),
              [](const auto& a, const auto& b) { return a.Name < b.Name; });
  return listed;
}

// A folder listed ahead of the walk by a worker, or by the walk itself when no worker came to it first.
struct TListing {
  TListing(TFolderPlace ListedFolder, TWalkKey ListedKey)
      : Folder(std::move(ListedFolder)), Key(std::move(ListedKey)) {}
  enum class TState { Queued, Listing, Done, Taken };
  TFolderPlace Folder;
  TWalkKey Key;
  TState State = TState::Queued;
  bool Abandoned = false; // the walk will not enter it: dropped once made
  bool ByWalk = false;    // queued by the walk's thread, on whose heap it is
  TListed Result;
  std::size_t Bytes = 0; // what Result holds in memory, about
};

struct TWalkOrder {
  bool operator()(const TListing* a, const TListing* b) const { return a->Key < b->Key; }
};

// The memory a listing's entries take, about: the entries, the room left for more, and the names too
// long to sit inside them.
std::size_t BytesOf(const TListed& Listed) {
  std::size_t bytes = (Listed.Entries.capacity() - Listed.Entries.size()) * sizeof(TFolderEntry);
  for (const auto& entry : Listed.Entries)
    bytes += BytesOf(entry);
  return bytes;
}

// Files identified by N workers while the run walks on and writes the answers in their order. The
// pending items are a window of fixed size: the walk waits for the oldest answer when it is full, so
// memory stays bounded however large the tree. Only the run's own thread writes; a worker only fills in
// the items it took.
//
// A hand-over costs a lock, and a wake-up when the worker sleeps: more than opening a small file. So items
// go to the workers in batches: the walk publishes them 32 at a time, a worker takes at least 8, and a
// sleeping worker is woken only for a whole share that the workers awake already will not take (a worker
// thread is started the first time one is needed, so many jobs on a small tree start few). Wherever the
// run's own thread would wait (for the oldest answer, for a listing a worker is making, at the end) it
// identifies the items no worker took itself, however few, rather than hand them to a worker it would
// have to wake and then wait for.
//
// The first kListingAtOnce workers also list folders ahead of the walk, a fixed number at most, in the
// order the walk will meet them: the subfolders of the folders the walk is in (Prefetch), and those of
// every folder listed ahead (MakeSubfolders), so that the listings run down the tree as well as along it.
// They list before they take any file: the walk waits for a folder not yet listed. (Listing between two
// files of a share as well cost 3-6% more CPU time and gained no time.) The walk still decides the order, and
// takes each listing where it meets the folder (Take), so a folder that cannot be listed is reported in its
// place. The others read files through descriptor tables of their own (Linux): threads that share one table
// wait for each other at every open and close.
class TPipeline {
public:
  TPipeline(int Jobs, bool Recursive, bool Renames, const TCliLimits& Limits, std::size_t FolderBudget)
      : FRecursive(Recursive), FRenames(Renames),
        FListingBytes(Limits.ListingBytes > 0 ? Limits.ListingBytes : kPrefetchBytes / 4),
        FSlots(Limits.Window > 0 ? Limits.Window
                                 : std::max<std::size_t>(4096, kMinChunk * static_cast<unsigned>(Jobs))),
        // The run's own thread identifies too: N jobs are N threads.
        FMostWorkers(static_cast<unsigned>(std::max(1, Jobs - 1))),
        // Every listing held ahead holds its folder open: a quarter of the folders the run may hold open.
        FMostListings(std::max<std::size_t>(1, std::min(kPrefetch, FolderBudget / 4))) {
    FWorkers.reserve(FMostWorkers);
#if defined(__linux__) && !defined(__SANITIZE_THREAD__)
    // The folder handles are in this thread's table; a worker copies them from it through the pidfd of
    // the process, which names the main thread's table: only when this is the main thread. (ThreadSanitizer
    // takes a descriptor's number for one file in the whole process: the same number in two tables would
    // look to it like a race, so its builds share one table.)
    if (::gettid() == ::getpid()) FProcess = static_cast<int>(::syscall(SYS_pidfd_open, ::getpid(), 0));
#endif
  }
  TPipeline(const TPipeline&) = delete;
  TPipeline& operator=(const TPipeline&) = delete;
  // Stops the workers, also when the run ends early (a failed write): each finishes the files in hand.
  ~TPipeline() {
    {
      const std::lock_guard lock(FLock);
      FStopping = true;
    }
    FWork.notify_all();
    FListWork.notify_all();
    FWorkers.clear();
#ifdef __linux__
    if (FProcess >= 0) ::close(FProcess);
#endif
  }

  // Queues an item (Resolved: it has its answer already), handing the answers that are ready to Emit now
  // and then; with the window full, waits for the oldest one first.
  template <class TEmit> void Submit(TItem Item, bool Resolved, TEmit&& Emit) {
    Next(Emit) = std::move(Item);
    Commit(Resolved, Emit);
  }

  // The item to be queued next, filled in place by the walk and queued by Commit: its strings keep the
  // room they had (a path asked of the heap for every file, and given back long after by another thread,
  // cost the walk's thread more than the rest of its work on the file). With the window full, waits for
  // the oldest answer first.
  template <class TEmit> TItem& Next(TEmit&& Emit) {
    if (FTail + FStaged - FHead == FSlots.size()) {
      Publish();
      EmitReady(Emit, true);
    }
    // Past the tail, the slot is the run's own until it is published.
    return Slot(FTail + FStaged).Item;
  }
  template <class TEmit> void Commit(bool Resolved, TEmit&& Emit) {
    Slot(FTail + FStaged).Done = Resolved;
    if (++FStaged == kBatch) {
      Publish();
      EmitReady(Emit, false);
    }
  }

  // Hands every answer still pending to Emit, in order.
  template <class TEmit> void Drain(TEmit&& Emit) {
    Publish();
    while (FHead != FTail)
      EmitReady(Emit, true);
  }

  // The most folders listed ahead of the walk and not yet taken.
  static constexpr std::size_t kPrefetch = 1024;
  // The most subfolders of one folder listed ahead: a wide folder leaves room for the deeper ones.
  static constexpr std::size_t kPrefetchPerFolder = 16;
  // The most bytes of listings held ahead: no thread begins another while they hold this much, at most
  // kListingAtOnce are made at once, and one made ahead stops at a quarter of it (the walk lists a wider
  // folder itself when it gets there), so listings ahead hold less than 2 + kListingAtOnce / 2 MiB however
  // wide the folders, whatever the number of jobs.
  static constexpr std::size_t kPrefetchBytes = 2u << 20;
  static constexpr unsigned kListingAtOnce = 3;

  using TListings = std::unordered_map<const TListing*, std::unique_ptr<TListing>>;

  // What the walk is done with, given back to the heap by a worker rather than by the walk's thread:
  // memory a worker took, given back by another thread, waits at times for the lock of that worker's
  // heap, and the walk has no time to wait.
  struct TRemains {
    std::vector<TFolderEntry> Entries;
    std::vector<std::pair<std::size_t, TListing*>> Queued;
    TWalkKey Key;
    TListings::node_type Listing;
  };
  // (Run's thread only: handed over a few at a time, for one lock.)
  void Bury(TRemains Remains) {
    FToBury.push_back(std::move(Remains));
    if (FToBury.size() < kBuryAtOnce) return;
    const std::lock_guard lock(FListLock);
    std::move(FToBury.begin(), FToBury.end(), std::back_inserter(FRemains));
    FToBury.clear();
    FBuried.store(true, std::memory_order_relaxed);
  }

  bool CanPrefetch() const {
    return FHeldListings.load(std::memory_order_relaxed) < FMostListings;
  }

  // Queues Folder to be listed by a worker; Key tells how soon the walk needs it. The answer belongs to
  // the pipeline until Take. Nobody is woken for it yet: see Wake.
  // Null when the listings held ahead leave no room.
  TListing* Prefetch(TFolderPlace Folder, TWalkKey Key) {
    if (!Reserve()) return nullptr;
    auto listing = std::make_unique<TListing>(std::move(Folder), std::move(Key));
    listing->ByWalk = true;
    const std::lock_guard lock(FListLock);
    auto* queued = Queue(std::move(listing));
    NoteListable();
    return queued;
  }

  // The listings of folders the walk will not enter after all (a folder met already): dropped, or dropped
  // once a worker has made them.
  void Abandon(const std::vector<std::pair<std::size_t, TListing*>>& Listings) {
    const std::lock_guard lock(FListLock);
    for (const auto& [entry, listing] : Listings)
      AbandonLocked(listing);
  }

  // Wakes (or starts) workers that list for the listings queued: one for every few queued, and one when
  // all of them sleep; the walk lists a folder no worker began itself, so none waits for this. Only the
  // workers that list are woken for listings: another would find nothing to do and sleep again.
  void Wake() {
    if (!FListable.load(std::memory_order_relaxed)) return;
    const auto queued = FQueued.load(std::memory_order_relaxed);
    std::unique_lock lock(FLock);
    const unsigned listers = std::min(FStarted, kListingAtOnce);
    const auto wake = std::min<std::size_t>(
        FListersAsleep, std::max<std::size_t>(queued / kListingWake, FListersAsleep == listers));
    // (Under the lock: a worker that found nothing to list before the listings were queued sleeps by now.)
    if (wake > 0) {
      lock.unlock();
      for (std::size_t i = 0; i < wake; ++i)
        FListWork.notify_one();
      lock.lock();
    }
    if (queued >= kListingWake && FStarted < std::min(kListingAtOnce, FMostWorkers)) {
      ++FStarted;
      Notify(lock, {0, 1});
    }
  }

  // The listing of a prefetched folder: ready, made on this thread when no worker has begun it, or
  // waited for while a worker makes it (this thread meanwhile identifies files, or lists other folders,
  // that no worker took).
  TListed Take(TListing* Listing) {
    std::unique_lock lock(FListLock);
    if (Listing->State == TListing::TState::Queued) {
      Listing->State = TListing::TState::Taken;
      FQueue.erase(Listing);
      NoteListable();
      lock.unlock();
      Listing->Result = ListSorted(Listing->Folder);
      lock.lock();
    } else if (Listing->State == TListing::TState::Listing) {
      lock.unlock();
      Publish();
      lock.lock();
      FAwaited = Listing;
      AwaitListing(lock, Listing);
      FAwaited = nullptr;
    }
    TListed listed = std::move(Listing->Result);
    FHeldBytes -= Listing->Bytes;
    const auto folder = std::move(Listing->Folder);
    auto held = FListings.extract(Listing);
    if (!Listing->ByWalk) {
      FRemains.push_back({{}, {}, {}, std::move(held)});
      FBuried.store(true, std::memory_order_relaxed);
    }
    FHeldListings.fetch_sub(1, std::memory_order_relaxed);
    NoteListable();
    lock.unlock();
    // Too wide to be held ahead: listed now, as with one job.
    if (listed.Outcome == TListOutcome::TooLarge) listed = ListSorted(folder);
    return listed;
  }

private:
  static constexpr std::uint64_t kBatch = 32;    // items queued before the workers see them
  static constexpr std::uint64_t kChunk = 16;    // what a worker takes at once when many wait
  static constexpr std::uint64_t kMinChunk = 8;  // the least a worker takes
  static constexpr std::size_t kListingWake = 8; // listings queued before a sleeping worker is woken for them
  static constexpr unsigned kWaitingShares = 128; // half the shares wait: more workers than processors help

  struct TSlot {
    TItem Item{TNativeString{}};
    bool Done = false;
  };

  const bool FRecursive;
  const bool FRenames;
  const std::size_t FListingBytes; // the most a listing made ahead holds
  std::vector<TSlot> FSlots;
  std::mutex FLock;
  std::condition_variable FWork;     // a wake-up token for a sleeping worker, or the end
  std::condition_variable FListWork; // the same for a sleeping worker that lists, or a listing to make
  unsigned FListersAsleep = 0;       // workers that list, asleep
  std::condition_variable FReady;    // the oldest item has its answer
  std::uint64_t FHead = 0;           // the oldest item not yet emitted (written under the lock by the run)
  std::uint64_t FTail = 0;           // the end of the published items (written under the lock by the run)
  std::uint64_t FStaged = 0;         // items past the tail not yet published (the run's thread only)
  std::uint64_t FNext = 0;           // the next item no thread took
  unsigned FStarted = 0;             // workers started (by the run's thread, under the lock)
  unsigned FMostWorkers;             // the jobs, or fewer when the system gave no more threads
  const unsigned FProcessors = std::max(1u, std::thread::hardware_concurrency());
  int FProcess = -1;           // a pidfd of this process, for the workers with their own tables (Linux)
  unsigned FWaitingShares = 0; // how many of the latest shares waited for the system, in 256ths
  unsigned FIdle = 0;          // workers asleep, those with a token to wake included
  unsigned FWakes = 0;         // tokens handed to sleeping workers and not yet taken
  bool FWaiting = false;       // the run's thread waits for the oldest item
  bool FStopping = false;
  const std::size_t FMostListings; // listings held ahead at most
  // The listings have a lock of their own: the walk and the workers come for listings as often as for
  // files, and one lock for both made each wait for the other.
  TBriefLock FListLock;
  // Prefetched, not yet taken or dropped.
  TListings FListings;
  std::vector<TRemains> FRemains; // see Bury
  static constexpr std::size_t kBuryAtOnce = 16;
  std::vector<TRemains> FToBury;          // the run's own, until handed over
  std::atomic<bool> FBuried{false};       // FRemains holds something
  std::set<TListing*, TWalkOrder> FQueue; // of those, the ones no thread has begun, in the walk's order
  std::size_t FHeldBytes = 0;             // what the listings done and not taken hold
  unsigned FListingNow = 0;               // listings being made ahead
  std::condition_variable_any FListed;    // the listing the walk waits for is done
  TListing* FAwaited = nullptr;
  // Read without the listings' lock:
  std::atomic<std::size_t> FHeldListings{0};                // FListings.size()
  std::atomic<std::size_t> FQueued{0};                      // FQueue.size()
  std::atomic<bool> FListable{false};                       // see NoteListable
  std::atomic<int> FListingPlaces{kListingAtOnce};          // see ListOne
  std::vector<std::unique_ptr<plat::TBodyThread>> FWorkers; // last: stopped before the slots go

  TSlot& Slot(std::uint64_t Index) {
    return FSlots[Index % FSlots.size()];
  }

  // Publishes the staged items, waking workers for them.
  void Publish() {
    if (FStaged == 0) return;
    std::unique_lock lock(FLock);
    PublishLocked(lock);
  }

  // The same with the lock held, and waking workers for the work waiting even when nothing is staged.
  void PublishLocked(std::unique_lock<std::mutex>& Lock) {
    FTail += FStaged;
    FStaged = 0;
    Notify(Lock, WakeCount());
  }

  struct TWakeUp {
    unsigned Wake = 0;  // sleeping workers, each handed a token
    unsigned Start = 0; // workers to start
  };

  // The workers the work waiting needs (lock held): one per whole share of items no thread took and,
  // once enough listings wait, as many as may list at once; less the workers awake already, who come to
  // it when they finish what they hold. Sleeping workers get tokens here; then new ones are started.
  TWakeUp WakeCount() {
    const std::uint64_t wanted = (FTail - FNext) / kChunk;
    const unsigned asleep = FIdle - FWakes;
    const unsigned awake = FStarted - asleep;
    // Workers that never wait for the system gain nothing from outnumbering the processors: one more
    // would only take the processor from another. Where files keep them waiting (a cold cache, a network
    // share), every job may run.
    const unsigned most = !kCountsWaits || FWaitingShares >= kWaitingShares
                              ? FMostWorkers
                              : std::min(FMostWorkers, std::max(1u, FProcessors - 1));
    TWakeUp up;
    if (wanted <= awake || awake >= most) return up;
    const auto more = static_cast<unsigned>(std::min<std::uint64_t>(wanted - awake, most - awake));
    up.Wake = std::min(more, asleep);
    up.Start = more - up.Wake;
    FWakes += up.Wake;
    FStarted += up.Start;
    return up;
  }

  // Wakes and starts the workers WakeCount counted, with the lock let go (a woken worker would only wait
  // for it).
  void Notify(std::unique_lock<std::mutex>& Lock, TWakeUp Up) {
    if (Up.Wake == 0 && Up.Start == 0) return;
    // A token is taken by whichever worker it wakes: one that does not list while any sleeps.
    const unsigned others = std::min(Up.Wake, FIdle - FListersAsleep);
    Lock.unlock();
    for (unsigned i = 0; i < Up.Wake; ++i)
      (i < others ? FWork : FListWork).notify_one();
    // Only the run's thread starts workers and holds the list.
    for (unsigned i = 0; i < Up.Start; ++i) {
      // Its index is the order it was started in.
      auto worker = std::make_unique<plat::TBodyThread>(
          [this, index = static_cast<unsigned>(FWorkers.size())] { Work(index); });
      try {
        worker->Start();
      } catch (const plat::Exception&) {
        // The system gives no more threads: those started, and this one, do the work.
        Lock.lock();
        FStarted -= Up.Start - i;
        FMostWorkers = FStarted;
        return;
      }
      FWorkers.push_back(std::move(worker));
    }
    Lock.lock();
  }

  // The next share of the published items no thread took (lock held), at least Least of them: what waits
  // over twice the workers running, within [kMinChunk, kChunk], never leaving fewer than a worker takes
  // behind it. False when too few wait.
  bool Claim(std::uint64_t Least, std::uint64_t& First, std::uint64_t& Last) {
    while (FNext != FTail && Slot(FNext).Done) // answered already: a folder that could not be listed
      ++FNext;
    const auto waiting = FTail - FNext;
    if (waiting == 0 || waiting < Least) return false;
    auto share = std::clamp<std::uint64_t>(waiting / (2 * std::max(1u, FStarted)), kMinChunk, kChunk);
    if (waiting < share + kMinChunk) share = waiting;
    First = Last = FNext;
    while (Last != FTail && Last - First < share && !Slot(Last).Done)
      ++Last;
    FNext = Last;
    return true;
  }

  // Identifies the items claimed, [First, Last), with the lock let go, and marks them answered. With
  // CountWaits (a worker's share: only those steer how many workers run), answers whether the thread
  // waited for the system meanwhile; otherwise false, and the system is not asked.
  bool IdentifyClaimed(std::unique_lock<std::mutex>& Lock, std::uint64_t First, std::uint64_t Last,
                       bool CountWaits, TOwnTable* Own = nullptr) {
    Lock.unlock();
    const bool counts = kCountsWaits && CountWaits;
    const auto waits = counts ? WaitsOfThisThread() : 0;
    // Only this thread touches the items claimed until they are marked answered.
    for (auto i = First; i != Last; ++i)
      Identify(Slot(i).Item, FRecursive, FRenames, Own);
    const bool waited = counts && WaitsOfThisThread() != waits;
    Lock.lock();
    for (auto i = First; i != Last; ++i)
      Slot(i).Done = true;
    return waited;
  }

  // The queued listing the walk will meet first, when the listings held ahead leave room for one more
  // (the listings' lock held, as in the functions below).
  TListing* MostUrgentListing() {
    if (FQueue.empty() || FHeldBytes >= kPrefetchBytes || FListingNow >= kListingAtOnce) return nullptr;
    return *FQueue.begin();
  }

  // Whether a listing waits that a thread could begin now, for a worker to see without the lock before it
  // takes files or sleeps: the walk must not come to a folder before it is listed.
  void NoteListable() {
    FListable.store(!FQueue.empty() && FHeldBytes < kPrefetchBytes && FListingNow < kListingAtOnce,
                    std::memory_order_relaxed);
    FQueued.store(FQueue.size(), std::memory_order_relaxed);
  }

  // Queues a listing made with room reserved for it.
  TListing* Queue(std::unique_ptr<TListing> Listing) {
    auto* queued = Listing.get();
    FListings.emplace(queued, std::move(Listing));
    FQueue.insert(queued);
    return queued;
  }

  // Lets go of a listing the walk will not take, and of those of its subfolders.
  void AbandonLocked(TListing* Listing) {
    if (Listing->State == TListing::TState::Listing) {
      Listing->Abandoned = true;
      return;
    }
    if (Listing->State == TListing::TState::Queued) FQueue.erase(Listing);
    for (const auto& [entry, child] : Listing->Result.Queued)
      AbandonLocked(child);
    FHeldBytes -= Listing->Bytes;
    FListings.erase(Listing);
    FHeldListings.fetch_sub(1, std::memory_order_relaxed);
    NoteListable();
  }

  // Hands the subfolders of a folder just listed ahead to the workers too, while there is room, so that
  // the listings run ahead of the walk down the tree as well as along it.
  // They are made before the lock is taken (the lock is not held while memory is asked for), and queued
  // under it.
  std::vector<std::unique_ptr<TListing>> MakeSubfolders(TListing& Listing) {
    std::vector<std::unique_ptr<TListing>> made;
    auto& listed = Listing.Result;
    if (listed.Outcome != TListOutcome::Listed || !listed.Handle) return made;
    for (; listed.NextQueued < listed.Entries.size() && made.size() < kPrefetchPerFolder;
         ++listed.NextQueued) {
      const auto& entry = listed.Entries[listed.NextQueued];
      if (entry.Kind != TEntryKind::Folder) continue;
      if (!Reserve()) break;
      auto key = Listing.Key;
      key.push_back(static_cast<std::uint32_t>(listed.NextQueued));
      made.push_back(std::make_unique<TListing>(
          TFolderPlace{listed.Handle, entry.Name, Join(Listing.Folder.Path, entry.Name), entry.Id},
          std::move(key)));
      listed.Queued.emplace_back(listed.NextQueued, made.back().get());
    }
    return made;
  }

  // Takes room for one more listing held ahead, without the lock; false when there is none.
  bool Reserve() {
    if (FHeldListings.fetch_add(1, std::memory_order_relaxed) < FMostListings) return true;
    FHeldListings.fetch_sub(1, std::memory_order_relaxed);
    return false;
  }

  // Makes a queued listing (its lock let go meanwhile) and tells the walk if it waits for it.
  void MakeListing(std::unique_lock<TBriefLock>& Lock, TListing* Listing) {
    Listing->State = TListing::TState::Listing;
    FQueue.erase(Listing);
    ++FListingNow;
    NoteListable();
    Lock.unlock();
    // Only this thread touches the listing until it is marked done.
    std::vector<std::unique_ptr<TListing>> subfolders;
    try {
      Listing->Result = ListSorted(Listing->Folder, FListingBytes);
      Listing->Result.Ahead = true;
      Listing->Bytes = BytesOf(Listing->Result);
      subfolders = MakeSubfolders(*Listing);
    } catch (const std::exception& e) { // out of memory: said where the folder comes, as on the walk
      // (Nothing was queued: the room taken for the subfolders is given back.)
      FHeldListings.fetch_sub(Listing->Result.Queued.size(), std::memory_order_relaxed);
      Listing->Result = {TListOutcome::Failed, {}, e.what(), nullptr, {}, 0, false};
    }
    Lock.lock();
    --FListingNow;
    FHeldBytes += Listing->Bytes;
    Listing->State = TListing::TState::Done;
    for (auto& subfolder : subfolders)
      Queue(std::move(subfolder));
    NoteListable();
    if (Listing->Abandoned) return AbandonLocked(Listing);
    if (FAwaited == Listing) NotifyUnlocked(Lock, FListed);
  }

  void Work(unsigned Index) {
    // The first workers list folders ahead as well, and keep the process's table, in which the folder
    // handles must be; the others only identify files, each with its own table.
    TOwnTable* own = nullptr;
#ifdef __linux__
    TOwnTable table;
    table.Process = FProcess;
    if (Index >= kListingAtOnce && FProcess >= 0 && UseOwnDescriptorTable()) own = &table;
#endif
    // (Woken for listings: the first kListingAtOnce, which keep the process's table.)
    const bool lister = Index < kListingAtOnce;
    std::unique_lock lock(FLock);
    for (;;) {
      bool lists = false;
      std::uint64_t first = 0, last = 0;
      while (!FStopping && !(lists = lister && ListingOpen()) && !Claim(kMinChunk, first, last)) {
        ++FIdle;
        if (lister) {
          ++FListersAsleep;
          FListWork.wait(lock, [this] { return FWakes > 0 || FStopping || ListingOpen(); });
          --FListersAsleep;
        } else {
          FWork.wait(lock, [this] { return FWakes > 0 || FStopping; });
        }
        if (FWakes > 0) --FWakes;
        --FIdle;
      }
      if (FStopping) return;
      if (lists) {
        lock.unlock();
        ListOne(true);
        lock.lock();
        continue;
      }
      // A running average of the shares that waited, in 256ths.
      FWaitingShares =
          FWaitingShares - FWaitingShares / 8 + (IdentifyClaimed(lock, first, last, true, own) ? 32 : 0);
      if (FBuried.load(std::memory_order_relaxed)) {
        lock.unlock();
        GiveBack();
        lock.lock();
      }
      if (FWaiting && FHead >= first && FHead < last) NotifyUnlocked(lock, FReady);
    }
  }

  // The run's thread waits (lock held) until Ready(): meanwhile it identifies the published items no
  // worker took, however few, and with Lists makes the listings no worker began; it sleeps only when
  // nothing is left to do. Nothing new is published while it waits, as only this thread publishes.
  template <class TReady>
  void HelpUntil(std::unique_lock<std::mutex>& Lock, TReady&& Ready, std::condition_variable& Event) {
    std::uint64_t first = 0, last = 0;
    while (!Ready()) {
      if (Claim(1, first, last))
        IdentifyClaimed(Lock, first, last, false);
      else
        Event.wait(Lock, Ready);
    }
  }

  // The run's thread waits (ListLock held) until a worker has made Listing: meanwhile it identifies the
  // published items no worker took and makes the listings no worker began; it sleeps only when nothing is
  // left to do.
  void AwaitListing(std::unique_lock<TBriefLock>& ListLock, TListing* Listing) {
    const auto done = [Listing] { return Listing->State == TListing::TState::Done; };
    while (!done()) {
      ListLock.unlock();
      bool helped = false;
      {
        std::unique_lock lock(FLock);
        if (std::uint64_t first = 0, last = 0; Claim(1, first, last)) {
          IdentifyClaimed(lock, first, last, false);
          helped = true;
        }
      }
      ListLock.lock();
      if (helped) continue;
      if (auto* other = MostUrgentListing(); other != nullptr)
        MakeListing(ListLock, other);
      else
        FListed.wait(ListLock, done);
    }
  }

  // Makes the most urgent listing waiting, if one may be begun now; false when none. A worker first
  // takes one of the kListingAtOnce places without the lock: many workers see a listing waiting at once,
  // and only those that will make one should come to the lock the walk takes for every folder.
  // With Many (a worker with nothing else to do), it goes on to the next while one waits, taking the lock
  // once for the end of one listing and the start of the next.
  bool ListOne(bool Many = false) {
    for (int free = FListingPlaces.load(std::memory_order_relaxed);;) {
      if (free <= 0) return false;
      if (FListingPlaces.compare_exchange_weak(free, free - 1, std::memory_order_relaxed)) break;
    }
    const plat::TScopeExit give(
        [this]() noexcept { FListingPlaces.fetch_add(1, std::memory_order_relaxed); });
    std::unique_lock lock(FListLock);
    auto* listing = MostUrgentListing();
    if (listing == nullptr) return false;
    do
      MakeListing(lock, listing);
    while (Many && (listing = MostUrgentListing()) != nullptr);
    lock.unlock();
    GiveBack();
    return true;
  }

  // Whether a worker that lists has one to make now (read without the listings' lock).
  bool ListingOpen() const {
    return FListable.load(std::memory_order_relaxed) && FListingPlaces.load(std::memory_order_relaxed) > 0;
  }

  // Gives back to the heap what the walk is done with (see Bury), on a worker's thread.
  // One worker at a time: the others go on with their work.
  void GiveBack() {
    if (!FBuried.exchange(false, std::memory_order_relaxed)) return;
    std::vector<TRemains> remains;
    {
      const std::lock_guard lock(FListLock);
      remains.swap(FRemains);
    }
  }

  // Wakes the run's thread with the lock let go: woken under it, the thread would only wait again for
  // the lock.
  template <class TLock, class TEvent>
  static void NotifyUnlocked(std::unique_lock<TLock>& Lock, TEvent& Event) {
    Lock.unlock();
    Event.notify_one();
    Lock.lock();
  }

  // Emits the answers ready at the head of the window; with Wait, waits for the oldest one first.
  template <class TEmit> void EmitReady(TEmit& Emit, bool Wait) {
    for (;;) {
      std::uint64_t ready = 0;
      {
        std::unique_lock lock(FLock);
        if (Wait && FHead != FTail) {
          FWaiting = true;
          HelpUntil(
              lock, [&] { return Slot(FHead).Done; }, FReady);
          FWaiting = false;
        }
        while (FHead + ready != FTail && Slot(FHead + ready).Done)
          ++ready;
      }
      if (ready == 0) return;
      // Answered items are the run's alone: no worker goes back to them.
      for (std::uint64_t i = 0; i < ready; ++i) {
        Emit(Slot(FHead + i).Item);
        Slot(FHead + i).Item.Folder.reset(); // here, in the table that holds it
      }
      {
        const std::lock_guard lock(FLock);
        FHead += ready;
        // Items answered when queued may leave before any worker passed them.
        FNext = std::max(FNext, FHead);
      }
      Wait = false;
    }
  }
};

struct TWalk::TFrame {
  TNativeString Folder;
  TWalkKey Key;
  TFolderRef Handle;
  std::vector<TFolderEntry> Entries;
  std::size_t Next = 0;                                  // the entry the walk is at
  std::size_t NextQueued = 0;                            // the first entry not yet looked at for prefetching
  std::vector<std::pair<std::size_t, TListing*>> Queued; // the entry and its listing, in entry order
  std::size_t Taken = 0;                                 // of those, the ones the walk took
  bool Ahead = false;                                    // listed by a worker
  std::size_t Pending() const { return Queued.size() - Taken; }
};

TWalk::TWalk(int Jobs, bool Recursive, bool Renames, const TCliLimits& Limits, TItemSink& Sink)
    : FRecursive(Recursive), FRenames(Renames), FSink(Sink) {
  if (FRecursive) FFolderBudget = AllowOpenFolders();
  // One job works on the run's own thread, as a plain loop; more start their workers.
  if (Jobs > 1) FPipeline = std::make_unique<TPipeline>(Jobs, Recursive, Renames, Limits, FFolderBudget);
}

TWalk::~TWalk() = default;

void TWalk::Visit(const TNativeString& Path) {
  std::error_code error;
  if (FRecursive && fs::is_directory(fs::path(Path), error))
    Enter(Path, ListSorted({nullptr, Path, Path, 0}), {FRoots++});
  else
    Submit(TItem(Path));
}

void TWalk::Submit(TItem Item) {
  NextItem() = std::move(Item);
  Commit();
}

TItem& TWalk::NextItem() {
  return FPipeline ? FPipeline->Next([this](const TItem& Ready) { FSink.Emit(Ready); }) : FOne;
}

void TWalk::Commit() {
  if (FPipeline) return FPipeline->Commit(false, [this](const TItem& Ready) { FSink.Emit(Ready); });
  Identify(FOne, FRecursive, FRenames);
  FSink.Emit(FOne);
  FOne.Folder.reset();
}

void TWalk::Report(TItem Item) {
  if (FPipeline)
    return FPipeline->Submit(std::move(Item), true, [this](const TItem& Ready) { FSink.Emit(Ready); });
  FSink.Emit(Item);
}

void TWalk::Drain() {
  if (FPipeline) FPipeline->Drain([this](const TItem& Ready) { FSink.Emit(Ready); });
}

// A folder of more entries than this is given back by the walk's thread itself: it is rare, and would
// hold much memory while waiting to be given back.
constexpr std::size_t kBuriedEntries = 256;

// Walks a folder listed (or not) already. A link to a folder is never followed: it could lead back up
// the tree.
void TWalk::Enter(const TNativeString& Folder, TListed Listed, TWalkKey Key) {
  if (Listed.Outcome == TListOutcome::Link) return; // swapped for a link since its parent was listed
  if (Listed.Outcome == TListOutcome::Failed) return Report(TItem(Folder, std::move(Listed.Reason)));
  // A folder walked already (roots that overlap, "-r ov ov/sub", in any order) is not walked again: each
  // file is met once per run. An empty folder holds nothing to meet twice.
  if (const auto& handle = Listed.Handle) {
    // Asked where the folder was listed (on Linux, often by a worker), else here.
    const auto stamp = handle->Inode != 0 ? vex::TFileStamp{handle->Device, handle->Inode, 0, 0, true}
                                          : vex::StampOfHandle(handle->Get());
    if (stamp.Known && !FWalked.insert({stamp.Volume, stamp.File}).second) {
      if (FPipeline) FPipeline->Abandon(Listed.Queued);
      return;
    }
  }
  TFrame frame;
  frame.Folder = Folder;
  frame.Key = std::move(Key);
  frame.Handle = std::move(Listed.Handle);
  frame.Entries = std::move(Listed.Entries);
  frame.Queued = std::move(Listed.Queued);
  frame.NextQueued = Listed.NextQueued;
  frame.Ahead = Listed.Ahead;
  FFrames.push_back(&frame);
  const plat::TScopeExit leave([this]() noexcept { FFrames.pop_back(); });
  PrefetchAhead();
  for (; frame.Next < frame.Entries.size(); ++frame.Next) {
    auto& entry = frame.Entries[frame.Next];
    if (entry.Kind == TEntryKind::LinkedFolder) continue;
    if (entry.Kind == TEntryKind::Folder) {
      auto path = Join(frame.Folder, entry.Name);
      auto key = frame.Key;
      key.push_back(static_cast<std::uint32_t>(frame.Next));
      Enter(path, ListingOf(frame, path), std::move(key));
    } else {
      // Opened from its folder, held open meanwhile, while descriptors allow; else by its path. A file
      // to be renamed is renamed through its folder, never by a path that a folder swapped for a link
      // would lead elsewhere: the answers pending are written first, letting their folders go.
      if (frame.Handle && FPipeline && FRenames && TFolderHandle::OpenCount() >= FFolderBudget) Drain();
      auto& item = NextItem();
      JoinInto(item.Path, frame.Folder, entry.Name);
      item.Kind = entry.Kind == TEntryKind::File ? vex::TPathKind::ListedAsFile : vex::TPathKind::Unchecked;
      item.Failure.clear();
      if (frame.Handle && TFolderHandle::OpenCount() < FFolderBudget) {
        item.Folder = frame.Handle;
        item.Name.assign(entry.Name);
      } else {
        item.Folder.reset();
        item.Name.clear();
      }
      Commit();
    }
  }
  // Given back by a worker when a worker made them (see Bury).
  if (FPipeline && frame.Ahead && frame.Entries.size() < kBuriedEntries)
    FPipeline->Bury({std::move(frame.Entries), std::move(frame.Queued), std::move(frame.Key), {}});
}

// The listing of the subfolder the walk is at: from the worker it was handed to, or made here.
TListed TWalk::ListingOf(TFrame& Frame, const TNativeString& Path) {
  if (Frame.Pending() == 0 || Frame.Queued[Frame.Taken].first != Frame.Next) {
    const auto& entry = Frame.Entries[Frame.Next];
    return ListSorted({Frame.Handle, entry.Name, Path, entry.Id});
  }
  TListed listed = FPipeline->Take(Frame.Queued[Frame.Taken++].second);
  PrefetchAhead();
  return listed;
}

// Hands subfolders the walk will soon meet to the workers, while there is room: those of the deepest
// folder first, as the walk meets them first. (The workers hand on the subfolders of those they list.)
void TWalk::PrefetchAhead() {
  if (FPipeline == nullptr) return;
  for (auto frame = FFrames.rbegin(); frame != FFrames.rend() && FPipeline->CanPrefetch(); ++frame) {
    auto& f = **frame;
    f.NextQueued = std::max(f.NextQueued, f.Next + 1);
    for (; f.NextQueued < f.Entries.size() && f.Pending() < TPipeline::kPrefetchPerFolder; ++f.NextQueued) {
      const auto& entry = f.Entries[f.NextQueued];
      if (entry.Kind != TEntryKind::Folder) continue;
      auto key = f.Key;
      key.push_back(static_cast<std::uint32_t>(f.NextQueued));
      auto* listing =
          FPipeline->Prefetch({f.Handle, entry.Name, Join(f.Folder, entry.Name), entry.Id}, std::move(key));
      if (listing == nullptr) break; // no room: the entry is looked at again next time
      f.Queued.emplace_back(f.NextQueued, listing);
    }
  }
  FPipeline->Wake();
}

} // namespace cli

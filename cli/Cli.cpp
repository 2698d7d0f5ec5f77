#include "cli/Cli.h"

#include "cli/Folders.h"
#include "cli/Record.h"
#include "identify/Vex.Catalogue.h"
#include "identify/Vex.Identify.h"
#include "identify/Vex.PronomNames.h"
#include "identify/Vex.Files.h"
#include "identify/Vex.Rename.h"
#include "identify/Vex.Words.h"
#include "platform/ScopeExit.h"
#include "platform/SysUtils.h"
#include "platform/Threads.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cwctype>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace cli {

namespace fs = std::filesystem;

namespace {

std::atomic<int> GStop{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

// A run stopped by a signal, between two renames.
struct EStopped {};

constexpr std::string_view kHelp =
    "Usage: sigrove-cli [options] PATH...\n"
    "Tells what each file is from its leading bytes, not from its name.\n"
    "\n"
    "  -r, --recursive  identify every file in the folders given, and in their folders\n"
    "  -j, --jobs N     identify up to N files at a time (default: one per processor);\n"
    "                   the output is the same whatever N\n"
    "      --json       write one JSON object per file (JSON Lines) instead of text\n"
    "      --list-types print every type sigrove-cli can name (with --json: JSON Lines)\n"
    "      --fix-extensions  rename each file whose extension contradicts its certain\n"
    "                   type to NAME.<the type's usual extension>, never over a file\n"
    "      --dry-run    with --fix-extensions: change nothing, say what would be renamed\n"
    "      --undo FILE  give the files a --fix-extensions run renamed their names back,\n"
    "                   newest first; FILE is its output (- for standard input)\n"
    "  -                read paths from standard input, one per line\n"
    "      --           take every later argument as a path\n"
    "  -h, --help       show this help and exit\n"
    "      --version    show the version and exit\n"
    "\n"
    "Each file gives one line: short name, description and path, separated by tabs.\n"
    "A file that is neither of a known type nor text shows \"Unknown\". In a name, a\n"
    "control character is written \\t, \\n, \\r or \\xHH, and a backslash that is no\n"
    "folder separator \\\\. With --json each line holds path, type, description,\n"
    "signature_type and signature_description (the fixed signature table's answer,\n"
    "\"Unknown\" where it names nothing), extension, extension_matches, mime_type,\n"
    "group and evidence (the bytes matched\n"
    "and their offset, or the rule a container met), detail for a program, and\n"
    "path_bytes (hex) when path cannot hold the name exactly.\n"
    "A rename adds a line renamed<TAB>OLD<TAB>NEW (would rename<TAB>... with --dry-run),\n"
    "and with --json the file's line gains renamed_to (would_rename_to).\n"
    "\n"
    "Exit status: 0 every file identified, 1 some file unknown, 2 bad usage,\n"
    "3 some file could not be read or renamed (the reason is on standard error),\n"
    "4 the output could not be written (the run stops there).\n";

bool IsAscii(const TNativeString& Arg, std::string_view Ascii) {
  return Arg.size() == Ascii.size() && std::equal(Arg.begin(), Arg.end(), Ascii.begin(), [](auto a, char b) {
           return a == static_cast<unsigned char>(b);
         });
}

// Text to show a person: UTF-8, with a Linux path's bytes kept as they are.
std::string Shown(const TNativeString& Path) {
  if constexpr (sizeof(Path[0]) == 1)
    return std::string(Path.begin(), Path.end());
  else
    return plat::WideToUtf8(std::wstring(Path.begin(), Path.end()));
}

std::wstring Wide(const TNativeString& Text) {
  if constexpr (sizeof(Text[0]) == 1)
    return plat::Utf8ToWide(std::string(Text.begin(), Text.end()));
  else
    return std::wstring(Text.begin(), Text.end());
}

// The name's own units in hex (bytes on Linux, UTF-16 code units little-endian on Windows) when the UTF-8
// of Shown() loses something: invalid UTF-8, or a lone surrogate. Empty when nothing is lost.
std::string LostBytes(const TNativeString& Path) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
#ifdef _WIN32
  bool lossy = false;
  for (std::size_t i = 0; i < Path.size() && !lossy; ++i) {
    const bool high = Path[i] >= 0xD800 && Path[i] <= 0xDBFF, low = Path[i] >= 0xDC00 && Path[i] <= 0xDFFF;
    if (high && i + 1 < Path.size() && Path[i + 1] >= 0xDC00 && Path[i + 1] <= 0xDFFF)
      ++i;
    else if (high || low)
      lossy = true;
  }
  if (!lossy) return {};
  for (const wchar_t unit : Path)
    for (const auto byte : {static_cast<unsigned>(unit) & 0xFF, (static_cast<unsigned>(unit) >> 8) & 0xFF}) {
      hex += kDigits[byte >> 4];
      hex += kDigits[byte & 0xF];
    }
#else
  if (plat::WideToUtf8(plat::Utf8ToWide(Path)) == Path) return {};
  for (const char c : Path) {
    const auto byte = static_cast<unsigned char>(c);
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0xF];
  }
#endif
  return hex;
}

// Folder / Name as std::filesystem::path joins them (a separator only where the folder lacks one, none after
// a bare drive such as "C:"), without parsing the folder's components for every file.
TNativeString Join(const TNativeString& Folder, const TNativeString& Name) {
  const auto separator = fs::path::preferred_separator;
  bool needs = !Folder.empty() && Folder.back() != separator && Folder.back() != '/';
#ifdef _WIN32
  if (Folder.size() == 2 && Folder[1] == L':') needs = false;
#endif
  TNativeString path;
  path.reserve(Folder.size() + 1 + Name.size());
  path.append(Folder);
  if (needs) path += separator;
  return path.append(Name);
}

struct TNames {
  std::string Short;
  std::string Description;
  std::string MimeType;
  std::string Group;
};

// The names in UTF-8, converted once rather than once per file.
const TNames& NamesOf(const vex::TFormat& Format) {
  static const auto names = [] {
    std::unordered_map<const vex::TFormat*, TNames> all;
    std::vector<const vex::TFormat*> formats(vex::Catalogue().begin(), vex::Catalogue().end());
    formats.insert(formats.end(), vex::PronomFormats().begin(), vex::PronomFormats().end());
    for (const auto* format : formats)
      all.insert({format,
                  {plat::WideToUtf8(std::wstring(format->ShortName)),
                   plat::WideToUtf8(std::wstring(format->Description)),
                   plat::WideToUtf8(std::wstring(format->MimeType)),
                   plat::WideToUtf8(std::wstring(vex::FormatGroupName(format->Group)))}});
    return all;
  }();
  // Every answer is a row of the catalogue.
  return names.at(&Format);
}

// The evidence as JSON: {"offset":0,"bytes":"89504e47"} or {"rule":"..."}; null when there is none.
std::string EvidenceJson(const vex::TEvidence& Evidence) {
  if (!Evidence.Rule.empty()) return "{\"rule\":" + JsonString(Evidence.Rule) + "}";
  if (Evidence.Bytes.empty()) return "null";
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string json = "{\"offset\":" + std::to_string(Evidence.Offset) + ",\"bytes\":\"";
  for (const auto b : Evidence.Bytes) {
    json += kDigits[b >> 4];
    json += kDigits[b & 0xF];
  }
  return json + "\"}";
}

// sigrove-cli --list-types: every row of the catalogue, as text lines or JSON Lines.
std::string ListTypes(bool Json) {
  std::string out;
  // The catalogue's rows, then the PRONOM registry's formats that no row goes by.
  std::vector<const vex::TFormat*> formats(vex::Catalogue().begin(), vex::Catalogue().end());
  formats.insert(formats.end(), vex::PronomFormats().begin(), vex::PronomFormats().end());
  for (const auto* format : formats) {
    const auto& names = NamesOf(*format);
    const auto puid = vex::PuidOf(*format);
    std::string extensions;
    for (const auto extension : format->Extensions) {
      const auto text = plat::WideToUtf8(std::wstring(extension));
      if (Json)
        extensions += (extensions.empty() ? "" : ",") + JsonString(text);
      else
        extensions += (extensions.empty() ? "" : " ") + text;
    }
    if (Json)
      out += "{\"type\":" + JsonString(names.Short) + ",\"description\":" + JsonString(names.Description) +
             ",\"mime_type\":" + JsonString(names.MimeType) + ",\"group\":" + JsonString(names.Group) +
             ",\"extensions\":[" + extensions + "]" + (puid.empty() ? "" : ",\"puid\":" + JsonString(puid)) +
             "}\n";
    else
      out += names.Short + "\t" + names.Description + "\t" + names.MimeType + "\t" + extensions + "\n";
  }
  return out;
}

std::wstring ExtensionOf(const fs::path& Path) {
  auto extension = Wide(Path.extension().native());
  if (!extension.empty() && extension.front() == L'.') extension.erase(0, 1);
  return extension;
}

// One line of output in the making: a file and what became of it, or a folder that could not be listed.
struct TItem {
  explicit TItem(TNativeString ItemPath, std::string ItemFailure = {})
      : Path(std::move(ItemPath)), Failure(std::move(ItemFailure)) {}
  fs::path Path; // made once: the reader takes it as it is
  vex::TPathKind Kind = vex::TPathKind::Unchecked;
  TFolderRef Folder; // with Name: the entry of an open folder, opened from it rather than by Path
  TNativeString Name;
  vex::TIdentity Identity;
  std::string Failure; // empty when the file was identified
};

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
    const TFolderRef folder = Renames || Own != nullptr ? Item.Folder : std::move(Item.Folder);
    std::intptr_t handle = folder ? folder->Get() : -1;
#ifdef __linux__
    if (folder && Own != nullptr) handle = Own->Copies.CopyOf(Own->Process, *folder); // -1: by its path
#endif
    Item.Identity = handle >= 0 ? vex::IdentifyFile(handle, Item.Name, Item.Path, Item.Kind, Renames)
                                : vex::IdentifyFile(Item.Path, Item.Kind, vex::TSharing::Everyone, Renames);
  } catch (const vex::ENotRegularFile& e) {
    std::error_code error;
    const bool folder = !Recursive && fs::is_directory(Item.Path, error);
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

// A folder's entries, or why it could not be listed.
struct TListed {
  TListOutcome Outcome = TListOutcome::Failed;
  std::vector<TFolderEntry> Entries; // sorted
  std::string Reason;
  TFolderRef Handle; // kept open for its subfolders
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
  TListing(TFolderPlace ListedFolder, std::size_t ListedDepth, std::size_t ListedIndex)
      : Folder(std::move(ListedFolder)), Depth(ListedDepth), Index(ListedIndex) {}
  enum class TState { Queued, Listing, Done, Taken };
  TFolderPlace Folder;
  std::size_t Depth; // how deep the walk is in the tree where it meets the folder
  std::size_t Index; // the folder's place among its siblings
  TState State = TState::Queued;
  TListed Result;
  std::size_t Bytes = 0; // what Result holds in memory, about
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
// The workers also list folders ahead of the walk (Prefetch), a fixed number at most, and take those
// before any file: the walk waits for them. The walk still decides the order, and takes each listing
// where it meets the folder (Take), so a folder that cannot be listed is reported in its place.
class TPipeline {
public:
  TPipeline(int Jobs, bool Recursive, bool Renames, const TCliLimits& Limits)
      : FRecursive(Recursive), FRenames(Renames),
        FListingBytes(Limits.ListingBytes > 0 ? Limits.ListingBytes : kPrefetchBytes / 4),
        FSlots(Limits.Window > 0 ? Limits.Window
                                 : std::max<std::size_t>(1024, kMinChunk * static_cast<unsigned>(Jobs))),
        // The run's own thread identifies too: N jobs are N threads.
        FMostWorkers(static_cast<unsigned>(std::max(1, Jobs - 1))) {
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
    FWorkers.clear();
#ifdef __linux__
    if (FProcess >= 0) ::close(FProcess);
#endif
  }

  // Queues an item (Resolved: it has its answer already), handing the answers that are ready to Emit now
  // and then; with the window full, waits for the oldest one first.
  template <class TEmit> void Submit(TItem Item, bool Resolved, TEmit&& Emit) {
    if (FTail + FStaged - FHead == FSlots.size()) {
      Publish();
      EmitReady(Emit, true);
    }
    // Past the tail, the slot is the run's own until it is published.
    auto& slot = FSlots[(FTail + FStaged) % FSlots.size()];
    slot.Item = std::move(Item);
    slot.Done = Resolved;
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
  static constexpr std::size_t kPrefetch = 64;
  // The most bytes of listings held ahead: no thread begins another while they hold this much, at most
  // two are made at once, and one made ahead stops at a quarter of it (the walk lists a wider folder
  // itself when it gets there), so listings ahead hold less than 3 MiB however wide the folders, whatever
  // the number of jobs.
  static constexpr std::size_t kPrefetchBytes = 2u << 20;
  static constexpr unsigned kListingAtOnce = 2;

  bool CanPrefetch() const {
    return FListings.size() < kPrefetch;
  }

  // The walk entered a folder holding Files files: how many files the folders hold so far decides
  // whether a worker started from now on takes a table of its own.
  void NoteFolder(std::size_t Files) {
    FFoldersSeen.fetch_add(1, std::memory_order_relaxed);
    FEntriesSeen.fetch_add(Files, std::memory_order_relaxed);
  }

  // Queues Folder to be listed by a worker; Depth and Index tell how soon the walk needs it (the deepest
  // first, then in name order). The answer belongs to the pipeline until Take. Nobody is woken for it
  // yet: see Wake.
  TListing* Prefetch(TFolderPlace Folder, std::size_t Depth, std::size_t Index) {
    auto listing = std::make_unique<TListing>(std::move(Folder), Depth, Index);
    auto* queued = listing.get();
    const std::lock_guard lock(FLock);
    FListings.push_back(std::move(listing));
    ++FQueuedListings;
    return queued;
  }

  // Wakes (or starts) workers for the listings queued, once there are enough of them that a worker woken
  // lists several in a row: the walk lists a folder no worker began itself, so none waits for this.
  void Wake() {
    std::unique_lock lock(FLock);
    Notify(lock, WakeCount());
  }

  // The listing of a prefetched folder: ready, made on this thread when no worker has begun it, or
  // waited for while a worker makes it (this thread meanwhile identifies files, or lists other folders,
  // that no worker took).
  TListed Take(TListing* Listing) {
    std::unique_lock lock(FLock);
    if (Listing->State == TListing::TState::Queued) {
      Listing->State = TListing::TState::Taken;
      --FQueuedListings;
      lock.unlock();
      Listing->Result = ListSorted(Listing->Folder);
      lock.lock();
    } else if (Listing->State == TListing::TState::Listing) {
      PublishLocked(lock);
      FAwaited = Listing;
      HelpUntil(
          lock, [&] { return Listing->State == TListing::TState::Done; }, FListed, true);
      FAwaited = nullptr;
    }
    TListed listed = std::move(Listing->Result);
    FHeldBytes -= Listing->Bytes;
    const auto folder = std::move(Listing->Folder);
    std::erase_if(FListings, [&](const auto& Held) { return Held.get() == Listing; });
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
  std::condition_variable FWork;  // a wake-up token for a sleeping worker, or the end
  std::condition_variable FReady; // the oldest item has its answer
  std::uint64_t FHead = 0;        // the oldest item not yet emitted (written under the lock by the run)
  std::uint64_t FTail = 0;        // the end of the published items (written under the lock by the run)
  std::uint64_t FStaged = 0;      // items past the tail not yet published (the run's thread only)
  std::uint64_t FNext = 0;        // the next item no thread took
  unsigned FStarted = 0;          // workers started (by the run's thread, under the lock)
  unsigned FMostWorkers;          // the jobs, or fewer when the system gave no more threads
  const unsigned FProcessors = std::max(1u, std::thread::hardware_concurrency());
  int FProcess = -1; // a pidfd of this process, for the workers with their own tables (Linux)
  std::atomic<std::uint64_t> FFoldersSeen{0}, FEntriesSeen{0};
  // Below this many files a folder on average, a worker keeps the process's table: it would copy a
  // folder's handle (from the table the walk opens folders in) for every file or two, which costs more than
  // the table's lock it spares.
  static constexpr std::uint64_t kOwnTableEntries = 8;

  bool FoldersWideEnough() const {
    const auto folders = FFoldersSeen.load(std::memory_order_relaxed);
    return folders == 0 || FEntriesSeen.load(std::memory_order_relaxed) >= kOwnTableEntries * folders;
  }
  unsigned FWaitingShares = 0; // how many of the latest shares waited for the system, in 256ths
  unsigned FIdle = 0;          // workers asleep, those with a token to wake included
  unsigned FWakes = 0;         // tokens handed to sleeping workers and not yet taken
  bool FWaiting = false;       // the run's thread waits for the oldest item
  bool FStopping = false;
  std::vector<std::unique_ptr<TListing>>
      FListings;                   // prefetched, not yet taken (added and removed by the run)
  std::size_t FQueuedListings = 0; // of those, the ones no thread has begun
  std::size_t FHeldBytes = 0;      // what the listings done and not taken hold
  unsigned FListingNow = 0;        // listings being made ahead
  std::condition_variable FListed; // the listing the walk waits for is done
  TListing* FAwaited = nullptr;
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
    std::uint64_t wanted = (FTail - FNext) / kChunk;
    const std::size_t startable = FHeldBytes < kPrefetchBytes ? FQueuedListings : 0;
    if (startable >= kListingWake) wanted += std::min<std::size_t>(startable, kListingAtOnce - FListingNow);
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
    Lock.unlock();
    for (unsigned i = 0; i < Up.Wake; ++i)
      FWork.notify_one();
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

  // The queued listing the walk will meet first (the deepest, then the first in name order), when the
  // listings held ahead leave room for one more (lock held).
  TListing* MostUrgentListing() {
    if (FQueuedListings == 0 || FHeldBytes >= kPrefetchBytes || FListingNow >= kListingAtOnce) return nullptr;
    TListing* urgent = nullptr;
    for (const auto& listing : FListings)
      if (listing->State == TListing::TState::Queued &&
          (urgent == nullptr || listing->Depth > urgent->Depth ||
           (listing->Depth == urgent->Depth && listing->Index < urgent->Index)))
        urgent = listing.get();
    return urgent;
  }

  // Makes a queued listing (lock held; let go meanwhile) and tells the walk if it waits for it.
  void MakeListing(std::unique_lock<std::mutex>& Lock, TListing* Listing) {
    Listing->State = TListing::TState::Listing;
    --FQueuedListings;
    ++FListingNow;
    Lock.unlock();
    // Only this thread touches the listing until it is marked done.
    try {
      Listing->Result = ListSorted(Listing->Folder, FListingBytes);
      Listing->Bytes = BytesOf(Listing->Result);
    } catch (const std::exception& e) { // out of memory: said where the folder comes, as on the walk
      Listing->Result = {TListOutcome::Failed, {}, e.what(), nullptr};
    }
    Lock.lock();
    --FListingNow;
    FHeldBytes += Listing->Bytes;
    Listing->State = TListing::TState::Done;
    if (FAwaited == Listing) NotifyUnlocked(Lock, FListed);
  }

  void Work(unsigned Index) {
    // The first workers list folders ahead as well, and keep the process's table, in which the folder
    // handles must be; the others only identify files, each with its own table.
    TOwnTable* own = nullptr;
#ifdef __linux__
    TOwnTable table;
    table.Process = FProcess;
    if (Index >= kListingAtOnce && FProcess >= 0 && FoldersWideEnough() && UseOwnDescriptorTable())
      own = &table;
#else
    (void)Index;
#endif
    std::unique_lock lock(FLock);
    for (;;) {
      TListing* listing = nullptr;
      std::uint64_t first = 0, last = 0;
      while (!FStopping && (listing = own ? nullptr : MostUrgentListing()) == nullptr &&
             !Claim(kMinChunk, first, last)) {
        ++FIdle;
        FWork.wait(lock, [this] { return FWakes > 0 || FStopping; });
        if (FWakes > 0) --FWakes;
        --FIdle;
      }
      if (FStopping) return;
      if (listing != nullptr) {
        MakeListing(lock, listing);
        continue;
      }
      // A running average of the shares that waited, in 256ths.
      FWaitingShares =
          FWaitingShares - FWaitingShares / 8 + (IdentifyClaimed(lock, first, last, true, own) ? 32 : 0);
      if (FWaiting && FHead >= first && FHead < last) NotifyUnlocked(lock, FReady);
    }
  }

  // The run's thread waits (lock held) until Ready(): meanwhile it identifies the published items no
  // worker took, however few, and with Lists makes the listings no worker began; it sleeps only when
  // nothing is left to do. Nothing new is published while it waits, as only this thread publishes.
  template <class TReady>
  void HelpUntil(std::unique_lock<std::mutex>& Lock, TReady&& Ready, std::condition_variable& Event,
                 bool Lists) {
    std::uint64_t first = 0, last = 0;
    while (!Ready()) {
      if (Claim(1, first, last)) {
        IdentifyClaimed(Lock, first, last, false);
      } else if (auto* listing = Lists ? MostUrgentListing() : nullptr; listing != nullptr) {
        MakeListing(Lock, listing);
      } else {
        Event.wait(Lock, Ready);
      }
    }
  }

  // Wakes the run's thread with the lock let go: woken under it, the thread would only wait again for
  // the lock.
  static void NotifyUnlocked(std::unique_lock<std::mutex>& Lock, std::condition_variable& Event) {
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
              lock, [&] { return Slot(FHead).Done; }, FReady, false);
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

class TRun {
public:
  TRun(TLineSource& Input, TTextSink& Out, TTextSink& Err, const TCliLimits& Limits)
      : FInput(Input), FOut(Out), FErr(Err), FLimits(Limits) {}

  int Main(const std::vector<TNativeString>& Args) {
    struct TTarget {
      TNativeString Path;
      bool FromInput; // "-": the paths come from standard input
    };
    std::vector<TTarget> targets;
    targets.reserve(Args.size());
    bool optionsEnd = false;
    bool expectJobs = false;
    bool listTypes = false;
    bool expectUndo = false;
    for (const auto& arg : ExpandShortOptions(Args)) {
      if (expectUndo) {
        expectUndo = false;
        FUndo = arg;
      } else if (expectJobs) {
        expectJobs = false;
        if (!SetJobs(Shown(arg)))
          return Usage("the number of jobs must be a whole number from 1 to " + std::to_string(kMaxJobs));
      } else if (optionsEnd || arg.empty() || arg[0] != '-') {
        targets.push_back({arg, false});
      } else if (IsAscii(arg, "-")) {
        targets.push_back({arg, true});
      } else if (IsAscii(arg, "--")) {
        optionsEnd = true;
      } else if (IsAscii(arg, "-j") || IsAscii(arg, "--jobs")) {
        expectJobs = true;
      } else if (IsAscii(arg, "--jobs=")) {
        return Usage("--jobs= needs a number of jobs");
      } else if (const auto jobs = JobsIn(arg); !jobs.empty()) {
        if (!SetJobs(jobs))
          return Usage("the number of jobs must be a whole number from 1 to " + std::to_string(kMaxJobs));
      } else if (IsAscii(arg, "-r") || IsAscii(arg, "--recursive")) {
        FRecursive = true;
      } else if (IsAscii(arg, "--json")) {
        FJson = true;
      } else if (IsAscii(arg, "--list-types")) {
        listTypes = true;
      } else if (IsAscii(arg, "--fix-extensions")) {
        FFix = true;
      } else if (IsAscii(arg, "--dry-run")) {
        FDryRun = true;
      } else if (IsAscii(arg, "--undo")) {
        expectUndo = true;
      } else if (Shown(arg).starts_with("--undo=")) {
        FUndo = arg.substr(7);
      } else if (IsAscii(arg, "-h") || IsAscii(arg, "--help")) {
        return Say(kHelp);
      } else if (IsAscii(arg, "--version")) {
        return Say("sigrove-cli " SIGROVE_VERSION "\n");
      } else {
        return Usage("unknown option '" + EscapeName(Shown(arg)) + "'");
      }
    }
    if (expectJobs) return Usage("-j needs a number of jobs");
    if (expectUndo || (FUndo && FUndo->empty()))
      return Usage("--undo needs the record of a run (or - for standard input)");
    if (listTypes && !targets.empty()) return Usage("--list-types takes no path");
    if (listTypes) return Say(ListTypes(FJson));
    if (FUndo) {
      if (!targets.empty() || FFix || FRecursive)
        return Usage("--undo takes the record alone (with --json or --dry-run), no path and no -r");
      if (!FDryRun && FLimits.Renaming != nullptr) FLimits.Renaming();
      return UndoRun(*FUndo);
    }
    if (targets.empty()) return Usage("no path given");
    if (FDryRun && !FFix) return Usage("--dry-run goes with --fix-extensions or --undo");
    if (FFix && !FDryRun && FLimits.Renaming != nullptr) FLimits.Renaming();

    try {
      // One job works on the run's own thread, as a plain loop; more start their workers.
      std::optional<TPipeline> pipeline;
      if (FRecursive) FFolderBudget = AllowOpenFolders();
      if (FJobs > 1) pipeline.emplace(FJobs, FRecursive, FFix && !FDryRun, FLimits);
      FPipeline = pipeline ? &*pipeline : nullptr;
      for (const auto& target : targets) {
        if (target.FromInput) {
          ReadInput();
        } else {
          Visit(target.Path);
        }
      }
      if (FPipeline) FPipeline->Drain([this](const TItem& Item) { Emit(Item); });
      FOut.Flush();
    } catch (const EWriteFailure& e) {
      return WriteFailed(e);
    } catch (const EStopped&) {
      return Stopped();
    }
    return FUnreadable ? ExitUnreadable : FUnknown ? ExitUnknown : ExitIdentified;
  }

private:
  TLineSource& FInput;
  TTextSink& FOut;
  TTextSink& FErr;
  const TCliLimits FLimits;
  bool FRecursive = false;
  bool FJson = false;
  bool FFix = false;
  bool FDryRun = false;
  std::optional<TNativeString> FUndo; // --undo: the record to read back
  // A dry run renames nothing, so it remembers the names its renames would take and free.
  std::set<TNativeString> FClaimed, FFreed;

  // A name a dry run takes, as the file system compares names: Windows ignores case.
  static TNativeString ClaimedName(TNativeString Path) {
#ifdef _WIN32
    for (auto& c : Path)
      c = static_cast<wchar_t>(std::towupper(c));
#endif
    return Path;
  }
  bool FUnknown = false;
  bool FUnreadable = false;
  int FJobs = DefaultJobs();
  TPipeline* FPipeline = nullptr;
  std::string FLine; // reused: one line per file adds up over many files

  int Say(std::string_view Text) {
    try {
      FOut.Write(Text);
      FOut.Flush();
    } catch (const EWriteFailure& e) {
      return WriteFailed(e);
    }
    return ExitIdentified;
  }

  int Usage(const std::string& Problem) {
    Diagnose(Problem + "\nUsage: sigrove-cli [options] PATH...  (--help for more)");
    return ExitUsage;
  }

  // A signal stopped the run after its current rename and line: what was written is flushed and said.
  int Stopped() {
    try {
      FOut.Flush();
    } catch (const EWriteFailure& e) {
      return WriteFailed(e);
    }
    Diagnose("stopped: no file after the last line was renamed");
    return ExitUnreadable;
  }

  int WriteFailed(const EWriteFailure& Failure) {
    Diagnose(std::string("cannot write the output: ") + Failure.what());
    return ExitWriteFailed;
  }

  // A line on stderr; with nowhere left to say anything, nothing more is tried.
  void Diagnose(const std::string& Text) {
    try {
      FErr.Write("sigrove-cli: " + Text + "\n");
    } catch (const EWriteFailure&) {
    }
  }

  // The paths of standard input, one a line. Before the input makes the run wait (a slow producer, a
  // person typing), every answer so far is written: nothing waits behind the next line.
  void ReadInput() {
    TNativeString line;
    for (;;) {
      try {
        if (FInput.WouldWait()) {
          if (FPipeline) FPipeline->Drain([this](const TItem& Ready) { Emit(Ready); });
          FOut.Flush();
        }
        if (!FInput.ReadLine(line)) return;
      } catch (const ELineTooLong& e) {
        Report(TItem(StandardInputName(), e.what()));
        continue;
      } catch (const EInputFailure& e) {
        Report(TItem(StandardInputName(), e.what()));
        return;
      }
      if (!line.empty()) Visit(line);
    }
  }

  static TNativeString StandardInputName() {
    return TNativeString(1, '-');
  }

  // Short options run together as one ("-rj2" for "-r -j2"): r and h stand alone, j takes the rest of the
  // argument as its number, or the next argument. Paths ("--" and after, the number after -j) stay whole.
  static std::vector<TNativeString> ExpandShortOptions(const std::vector<TNativeString>& Args) {
    std::vector<TNativeString> out;
    bool plain = false, number = false;
    for (const auto& arg : Args) {
      const bool joined = !plain && !number && arg.size() > 2 && arg[0] == '-' && arg[1] != '-' &&
                          arg[1] != 'j' && (arg[1] == 'r' || arg[1] == 'h');
      number = false;
      if (IsAscii(arg, "--")) plain = true;
      if (!joined) {
        number = !plain && (IsAscii(arg, "-j") || IsAscii(arg, "--jobs"));
        out.push_back(arg);
        continue;
      }
      for (std::size_t i = 1; i < arg.size(); ++i) {
        if (arg[i] == 'j') {
          TNativeString jobs(1, '-');
          jobs += arg.substr(i);
          number = jobs.size() == 2;
          out.push_back(jobs);
          break;
        }
        TNativeString one(1, '-');
        one += arg[i];
        out.push_back(one);
      }
    }
    return out;
  }

  // --undo: every rename the record tells, newest first, undone under the same safety as a rename: never
  // over another file, never a file whose content no longer fits the name it was given; a refusal is said
  // and the undo goes on. Each undone rename gets its line, as a rename does, so an undo can be undone.
  int UndoRun(const TNativeString& Record) {
    std::vector<TRecordedRename> renames;
    std::size_t lines = 0;
    const auto take = [&](std::string_view Line) {
      ++lines;
      if (auto rename = ParseRecordLine(Line)) renames.push_back(std::move(*rename));
    };
    if (Record.size() == 1 && Record[0] == '-') {
      TNativeString line;
      try {
        while (FInput.ReadLine(line))
#ifdef _WIN32
          take(plat::WideToUtf8(line));
#else
          take(line);
#endif
      } catch (const ELineTooLong&) {
        // A line no record holds: skipped.
      } catch (const EInputFailure& e) {
        Diagnose(std::string("-: ") + e.what());
        return ExitUnreadable;
      }
    } else {
      std::error_code error;
      if (fs::is_directory(fs::path(Record), error)) {
        Diagnose(EscapeName(Shown(Record)) + ": The path is a folder, not a file");
        return ExitUnreadable;
      }
      std::ifstream in{fs::path(Record), std::ios::binary};
      if (!in) {
        Diagnose(EscapeName(Shown(Record)) + ": the record could not be read");
        return ExitUnreadable;
      }
      for (std::string line; std::getline(in, line);)
        take(line);
    }
    if (renames.empty()) {
      Diagnose(EscapeName(Shown(Record)) + ": the record tells no rename (" + std::to_string(lines) +
               (lines == 1 ? " line" : " lines") + " read)");
      return ExitUnreadable;
    }
    try {
      for (auto at = renames.rbegin(); at != renames.rend(); ++at)
        UndoOne(*at);
      FOut.Flush();
    } catch (const EWriteFailure& e) {
      return WriteFailed(e);
    } catch (const EStopped&) {
      return Stopped();
    }
    return FUnreadable ? ExitUnreadable : ExitIdentified;
  }

  // Gives the file the record renamed From to To its old name back.
  void UndoOne(const TRecordedRename& Rename) {
    const fs::path now(Rename.To), old(Rename.From);
    TRename undo(*this);
    std::string refusal;
    try {
      if (now.parent_path() != old.parent_path() || old.filename().empty() || now.filename().empty())
        throw vex::ERenameError(vex::TRenameFailure::Other,
                                L"the record names two folders: not a rename it made");
      const auto folder = vex::detail::OpenParentFolder(now);
      const plat::TScopeExit close([folder]() noexcept { vex::detail::CloseFolder(folder); });
      const auto name = now.filename().native();
      vex::TIdentity identity;
      try {
        identity = vex::IdentifyFile(folder, name, now, vex::TPathKind::Unchecked, true);
      } catch (const vex::EFileNotFound&) {
        throw vex::ERenameError(vex::TRenameFailure::Vanished,
                                vex::ShownFileName(now) + L" no longer exists");
      } catch (const plat::Exception& e) {
        throw vex::ERenameError(vex::TRenameFailure::Other, e.Message());
      }
      // The file renamed had the content its new name calls for: one that no longer has it is another.
      if (!vex::ExtensionMatches(vex::NameExtension(now), identity))
        throw vex::ERenameError(vex::TRenameFailure::Changed,
                                vex::ShownFileName(now) + L" is no longer the file renamed: it is " +
                                    vex::ContentName(*identity.Format) + L" now");
      if (FDryRun) {
        std::error_code error;
        if (fs::exists(fs::symlink_status(old, error)))
          throw vex::ERenameError(vex::TRenameFailure::TargetExists,
                                  vex::ShownFileName(old) + L" already exists");
      } else {
        BeforeRename();
        vex::RenameIdentifiedAt(folder, name, old.filename().native(), now, old, identity);
        undo.Made(nullptr, name, now);
      }
      undo.Target = Rename.From;
    } catch (const vex::ERenameError& e) {
      refusal = plat::WideToUtf8(e.Message());
    }
    if (!refusal.empty()) {
      FUnreadable = true;
      FOut.Flush();
      Diagnose(EscapeName(Shown(Rename.To)) + ": not renamed back: " + refusal);
    }
    if (FJson) {
      FOut.Write("{\"path\":" + JsonString(Shown(Rename.To)) + BytesMember("path_bytes", Rename.To) +
                 (refusal.empty()
                      ? (FDryRun ? ",\"would_rename_to\":" : ",\"renamed_to\":") +
                            JsonString(Shown(Rename.From)) + BytesMember("renamed_to_bytes", Rename.From)
                      : ",\"not_renamed\":" + JsonString(refusal)) +
                 "}\n");
    } else if (refusal.empty()) {
      FLine.assign(FDryRun ? "would rename\t" : "renamed\t");
      AppendName(FLine, Rename.To);
      FLine += '\t';
      AppendName(FLine, Rename.From);
      FLine += '\n';
      FOut.Write(FLine);
    }
    undo.Recorded();
  }

  // ",\"Key\":\"<hex>\"" when the name's UTF-8 loses something, as path_bytes is written; else nothing.
  static std::string BytesMember(std::string_view Key, const TNativeString& Name) {
    const auto lost = LostBytes(Name);
    return lost.empty() ? std::string() : ",\"" + std::string(Key) + "\":\"" + lost + "\"";
  }

  void Visit(const TNativeString& Path) {
    std::error_code error;
    if (FRecursive && fs::is_directory(fs::path(Path), error))
      Enter(Path, ListSorted({nullptr, Path, Path, 0}));
    else
      Submit(TItem(Path));
  }

  // A folder being walked: its entries in name order, where the walk is among them, and the subfolders
  // handed to the workers to list ahead, in entry order.
  struct TFrame {
    TNativeString Folder;
    TFolderRef Handle;
    std::vector<TFolderEntry> Entries;
    std::size_t Next = 0;       // the entry the walk is at
    std::size_t NextQueued = 0; // the first entry not yet looked at for prefetching
    std::vector<std::pair<std::size_t, TListing*>> Queued; // the entry and its listing, in entry order
    std::size_t Taken = 0;                                 // of those, the ones the walk took
    std::size_t Pending() const { return Queued.size() - Taken; }
  };
  std::vector<TFrame*> FFrames;                              // the folders being walked, the top first
  std::set<std::pair<std::uint64_t, std::uint64_t>> FWalked; // the folders walked so far: volume, file number
  // The most folders held open for the files waiting to be read (see AllowOpenFolders).
  std::size_t FFolderBudget = SIZE_MAX;

  // The most subfolders of one folder listed ahead: a wide folder leaves room for the deeper ones.
  static constexpr std::size_t kPrefetchPerFolder = 16;

  // Walks a folder listed (or not) already. A link to a folder is never followed: it could lead back up
  // the tree.
  void Enter(const TNativeString& Folder, TListed Listed) {
    if (Listed.Outcome == TListOutcome::Link) return; // swapped for a link since its parent was listed
    if (Listed.Outcome == TListOutcome::Failed) return Report(TItem(Folder, std::move(Listed.Reason)));
    // A folder walked already (roots that overlap, "-r ov ov/sub", in any order) is not walked again: each
    // file is met once per run. An empty folder holds nothing to meet twice.
    if (const auto& handle = Listed.Handle) {
      // Asked where the folder was listed (on Linux, often by a worker), else here.
      const auto stamp = handle->Inode != 0 ? vex::TFileStamp{handle->Device, handle->Inode, 0, 0, true}
                                            : vex::StampOfHandle(handle->Get());
      if (stamp.Known && !FWalked.insert({stamp.Volume, stamp.File}).second) return;
    }
    TFrame frame;
    frame.Folder = Folder;
    frame.Handle = std::move(Listed.Handle);
    frame.Entries = std::move(Listed.Entries);
    if (FPipeline)
      FPipeline->NoteFolder(static_cast<std::size_t>(
          std::count_if(frame.Entries.begin(), frame.Entries.end(), [](const auto& Entry) {
            return Entry.Kind != TEntryKind::Folder && Entry.Kind != TEntryKind::LinkedFolder;
          })));
    FFrames.push_back(&frame);
    const plat::TScopeExit leave([this]() noexcept { FFrames.pop_back(); });
    PrefetchAhead();
    for (; frame.Next < frame.Entries.size(); ++frame.Next) {
      auto& entry = frame.Entries[frame.Next];
      if (entry.Kind == TEntryKind::LinkedFolder) continue;
      auto path = Join(frame.Folder, entry.Name);
      if (entry.Kind == TEntryKind::Folder) {
        Enter(path, ListingOf(frame, path));
      } else {
        TItem item(std::move(path));
        if (entry.Kind == TEntryKind::File) item.Kind = vex::TPathKind::ListedAsFile;
        // Opened from its folder, held open meanwhile, while descriptors allow; else by its path. A file
        // to be renamed is renamed through its folder, never by a path that a folder swapped for a link
        // would lead elsewhere: the answers pending are written first, letting their folders go.
        if (frame.Handle && FPipeline && FFix && !FDryRun && TFolderHandle::OpenCount() >= FFolderBudget)
          FPipeline->Drain([this](const TItem& Ready) { Emit(Ready); });
        if (frame.Handle && TFolderHandle::OpenCount() < FFolderBudget) {
          item.Folder = frame.Handle;
          item.Name = std::move(entry.Name); // the walk has no further use for a file's entry
        }
        Submit(std::move(item));
      }
    }
  }

  // The listing of the subfolder the walk is at: from the worker it was handed to, or made here.
  TListed ListingOf(TFrame& Frame, const TNativeString& Path) {
    if (Frame.Pending() == 0 || Frame.Queued[Frame.Taken].first != Frame.Next) {
      const auto& entry = Frame.Entries[Frame.Next];
      return ListSorted({Frame.Handle, entry.Name, Path, entry.Id});
    }
    TListed listed = FPipeline->Take(Frame.Queued[Frame.Taken++].second);
    PrefetchAhead();
    return listed;
  }

  // Hands subfolders the walk will soon meet to the workers, while there is room: those of the deepest
  // folder first, as the walk meets them first.
  void PrefetchAhead() {
    if (FPipeline == nullptr) return;
    for (auto frame = FFrames.rbegin(); frame != FFrames.rend() && FPipeline->CanPrefetch(); ++frame) {
      auto& f = **frame;
      f.NextQueued = std::max(f.NextQueued, f.Next + 1);
      for (; f.NextQueued < f.Entries.size() && f.Pending() < kPrefetchPerFolder && FPipeline->CanPrefetch();
           ++f.NextQueued) {
        const auto& entry = f.Entries[f.NextQueued];
        if (entry.Kind != TEntryKind::Folder) continue;
        const auto depth = static_cast<std::size_t>(frame.base() - FFrames.begin());
        f.Queued.emplace_back(
            f.NextQueued, FPipeline->Prefetch({f.Handle, entry.Name, Join(f.Folder, entry.Name), entry.Id},
                                              depth, f.NextQueued));
      }
    }
    FPipeline->Wake();
  }

  static constexpr int kMaxJobs = 256;

  static int DefaultJobs() {
    const unsigned processors = std::thread::hardware_concurrency();
    return processors == 0 ? 1 : static_cast<int>(std::min<unsigned>(processors, kMaxJobs));
  }

  // The number in "-j4", "--jobs=4"; empty for any other argument.
  static std::string JobsIn(const TNativeString& Arg) {
    const auto shown = Shown(Arg);
    for (const std::string_view prefix : {"--jobs=", "-j"})
      if (shown.starts_with(prefix) && shown.size() > prefix.size()) return shown.substr(prefix.size());
    return {};
  }

  bool SetJobs(const std::string& Text) {
    int jobs = 0;
    const auto [end, error] = std::from_chars(Text.data(), Text.data() + Text.size(), jobs);
    if (error != std::errc{} || end != Text.data() + Text.size() || jobs < 1 || jobs > kMaxJobs) return false;
    FJobs = jobs;
    return true;
  }

  void Submit(TItem Item) {
    if (FPipeline)
      return FPipeline->Submit(std::move(Item), false, [this](const TItem& Ready) { Emit(Ready); });
    Identify(Item, FRecursive, FFix && !FDryRun);
    Emit(Item);
  }

  // A folder that could not be listed, in its place among the lines.
  void Report(TItem Item) {
    if (FPipeline)
      return FPipeline->Submit(std::move(Item), true, [this](const TItem& Ready) { Emit(Ready); });
    Emit(Item);
  }

  void Emit(const TItem& Item) {
    if (!Item.Failure.empty()) {
      FUnreadable = true;
      // Keeps the order a person sees on a terminal where both streams meet.
      FOut.Flush();
      Diagnose(EscapeName(Shown(Item.Path.native())) + ": " + Item.Failure);
      return;
    }
    const auto& identity = Item.Identity;
    const auto& format =
        identity.Format != nullptr ? *identity.Format : vex::FormatOfFileType(identity.FileType);
    if (&format == &vex::FormatOfFileType(vex::TFileType::Unknown)) FUnknown = true;
    const auto& [name, description, mimeType, group] = NamesOf(format);
    // Renamed on this thread, in the order of the lines: the same renames whatever the number of jobs.
    // The verdict on the name, once: the JSON line's extension_matches and the rename both read it.
    const auto fix = FJson || FFix ? vex::ExtensionFixOf(Item.Path, identity) : vex::TExtensionFix{};
    if (FJson) {
      TRename rename = FFix ? FixExtension(Item, fix) : TRename(*this);
      const auto& renamed = rename.Target;
      const auto extension = ExtensionOf(Item.Path);
      const auto lost = LostBytes(Item.Path.native());
      FOut.Write(
          "{\"path\":" + JsonString(Shown(Item.Path.native())) +
          (lost.empty() ? "" : ",\"path_bytes\":\"" + lost + "\"") + ",\"type\":" + JsonString(name) +
          ",\"description\":" + JsonString(description) +
          ",\"signature_type\":" + JsonString(plat::WideToUtf8(vex::ResultLineName(identity.FileType))) +
          ",\"signature_description\":" +
          JsonString(plat::WideToUtf8(vex::ResultLineDescription(identity.FileType))) +
          ",\"extension\":" + JsonString(plat::WideToUtf8(extension)) +
          ",\"extension_matches\":" + (fix.Verdict == vex::TNameVerdict::Fits ? "true" : "false") +
          ",\"mime_type\":" + JsonString(mimeType) + ",\"group\":" + JsonString(group) +
          (identity.Puid.empty() ? "" : ",\"puid\":" + JsonString(identity.Puid)) +
          (identity.Version.empty() ? "" : ",\"version\":" + JsonString(identity.Version)) +
          ",\"evidence\":" + EvidenceJson(identity.Evidence) +
          (identity.Detail.empty() ? "" : ",\"detail\":" + JsonString(identity.Detail)) +
          (renamed.empty()
               ? ""
               : (FDryRun ? ",\"would_rename_to\":" : ",\"renamed_to\":") + JsonString(Shown(renamed))) +
          (renamed.empty() ? ""
                           : BytesMember(FDryRun ? "would_rename_to_bytes" : "renamed_to_bytes", renamed)) +
          (rename.Refusal.empty() ? "" : ",\"not_renamed\":" + JsonString(rename.Refusal)) + "}\n");
      rename.Recorded();
    } else {
      FLine.assign(name).append(1, '\t').append(description).append(1, '\t');
      AppendName(FLine, Item.Path.native());
      FLine += '\n';
      FOut.Write(FLine);
      if (TRename rename = FFix ? FixExtension(Item, fix) : TRename(*this); !rename.Target.empty()) {
        FLine.assign(FDryRun ? "would rename\t" : "renamed\t");
        AppendName(FLine, Item.Path.native());
        FLine += '\t';
        AppendName(FLine, rename.Target);
        FLine += '\n';
        FOut.Write(FLine);
        rename.Recorded();
      }
    }
  }

  static void AppendName(std::string& Line, const TNativeString& Path) {
#ifdef _WIN32
    AppendEscapedName(Line, Shown(Path));
#else
    AppendEscapedName(Line, Path); // a Linux name's bytes, as they are
#endif
  }

  // A rename made and not yet in the output. Recorded() writes its line out at once; a rename whose line
  // could not be written (the run stops there) is undone when this goes, so that the output tells every
  // rename made.
  class TRename {
  public:
    explicit TRename(TRun& Run) : FRun(Run) {}
    TRename(TRename&& Other) noexcept
        : Target(std::move(Other.Target)), Refusal(std::move(Other.Refusal)), FRun(Other.FRun),
          FFolder(std::move(Other.FFolder)), FName(std::move(Other.FName)), FFrom(std::move(Other.FFrom)),
          FDone(std::exchange(Other.FDone, false)) {}
    TRename& operator=(TRename&&) = delete;
    ~TRename() {
      if (FDone) Undo();
    }
    TNativeString Target; // the new path; empty when the name stays
    std::string Refusal;  // why the name stays, when a rename was called for

    void Made(TFolderRef Folder, TNativeString Name, fs::path From) {
      FFolder = std::move(Folder);
      FName = std::move(Name);
      FFrom = std::move(From);
      FDone = true;
    }
    void Recorded() {
      if (!FDone) return;
      FRun.FOut.Flush();
      FDone = false;
    }

  private:
    TRun& FRun;
    TFolderRef FFolder; // null: renamed by its path
    TNativeString FName;
    fs::path FFrom;
    bool FDone = false;

    void Undo() noexcept {
      const fs::path to(Target);
      try {
        if (FFolder)
          vex::RenameNoReplaceAt(FFolder->Get(), to.filename().native(), FName, to, FFrom);
        else
          vex::RenameNoReplace(to, FFrom);
      } catch (const std::exception& e) {
        // Said where it can still be said: the rename stands.
        FRun.Diagnose(EscapeName(Shown(FFrom.native())) + " was renamed to " + EscapeName(Shown(Target)) +
                      ", and could not be given its name back: " + e.what());
      }
    }
  };

  // Before a rename: the lines so far are written out (a failure stops the run before the rename), a reader
  // that has gone stops the run too, and so does a signal to stop.
  void BeforeRename() {
    FOut.Flush();
    if (FOut.Gone()) throw EWriteFailure("the reader has gone (broken pipe)");
    if (StopRequested()) throw EStopped();
  }

  // Gives a file whose extension contradicts its certain type the type's usual extension; answers the new
  // path, or nothing when the name stays. A file without an extension is left alone: nothing in its name
  // is wrong, and scripts often rely on such names. A refused rename is said on stderr.
  TRename FixExtension(const TItem& Item, const vex::TExtensionFix& fix) {
    TRename rename(*this);
    if (!fix.Needed || fix.Extension.empty()) return rename;
    const auto& target = fix.Target.native();
    try {
      if (FDryRun) {
        // The checks of a real run, but the rename itself, in the same order and words.
        vex::detail::CheckNewName(fix.Target);
        vex::detail::CheckFolderAllowsRename(Item.Path);
        std::error_code error;
        if (FClaimed.contains(ClaimedName(target)) ||
            (!FFreed.contains(target) && fs::exists(fs::symlink_status(fix.Target, error))))
          throw vex::ERenameError(vex::TRenameFailure::TargetExists,
                                  vex::ShownFileName(fix.Target) + L" already exists");
        FClaimed.insert(ClaimedName(target));
        FFreed.insert(Item.Path.native());
        FFreed.erase(target);
      } else {
        BeforeRename();
        // Through the folder the walk holds, checked there: never by a path from the working folder.
        if (Item.Folder)
          vex::RenameIdentifiedAt(Item.Folder->Get(), Item.Name, fix.Target.filename().native(), Item.Path,
                                  fix.Target, Item.Identity);
        else
          vex::RenameIdentified(Item.Path, fix.Target, Item.Identity);
        rename.Made(Item.Folder, Item.Name.empty() ? Item.Path.filename().native() : Item.Name, Item.Path);
      }
    } catch (const vex::ERenameError& e) {
      FUnreadable = true;
      FOut.Flush();
      rename.Refusal = plat::WideToUtf8(e.Message());
      Diagnose(EscapeName(Shown(Item.Path.native())) + ": not renamed: " + rename.Refusal);
      return rename;
    }
    rename.Target = target;
    return rename;
  }
};

} // namespace

void RequestStop(int Signal) noexcept {
  GStop.store(Signal, std::memory_order_relaxed);
}

int StopRequested() noexcept {
  return GStop.load(std::memory_order_relaxed);
}

std::string JsonString(std::string_view Utf8) {
  const std::string valid = plat::WideToUtf8(plat::Utf8ToWide(Utf8));
  std::string out = "\"";
  for (const char c : valid) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (u < 0x20 || u == 0x7F) {
      static constexpr char kDigits[] = "0123456789abcdef";
      out += "\\u00";
      out += kDigits[u >> 4];
      out += kDigits[u & 0xF];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string EscapeName(std::string_view Name) {
  std::string out;
  AppendEscapedName(out, Name);
  return out;
}

namespace {

// The length of the valid UTF-8 character at Text's start and its code point; 0 when it is none.
std::size_t Utf8CharAt(std::string_view Text, char32_t& CodePoint) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(Text[i]); };
  const unsigned lead = byte(0);
  std::size_t length = 0;
  unsigned low = 0x80, high = 0xBF; // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F; // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (Text.size() < length || byte(1) < low || byte(1) > high) return 0;
  char32_t point = lead & (0xFFu >> (length + 1));
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    point = (point << 6) | (byte(i) & 0x3F);
  }
  CodePoint = point;
  return length;
}

void AppendHexByte(std::string& Out, unsigned char Byte) {
  static constexpr char kDigits[] = "0123456789abcdef";
  Out += "\\x";
  Out += kDigits[Byte >> 4];
  Out += kDigits[Byte & 0xF];
}

} // namespace

void AppendEscapedName(std::string& Out, std::string_view Name) {
#ifdef _WIN32
  constexpr bool kBackslashSeparates = true;
#else
  constexpr bool kBackslashSeparates = false;
#endif
  // Plain ASCII passes as it is; anything else is looked at character by character.
  const bool plain = std::none_of(Name.begin(), Name.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u >= 0x7F || (c == '\\' && !kBackslashSeparates);
  });
  if (plain) {
    Out.append(Name);
    return;
  }
  std::string& out = Out;
  for (std::size_t i = 0; i < Name.size();) {
    const char c = Name[i];
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80) {
      // A terminal acts on the C1 controls (U+0080 to U+009F: the 8-bit CSI among them) and breaks lines
      // at U+2028 and U+2029: their bytes are written \xHH, as are stray bytes in that range, which a
      // terminal that is not in UTF-8 takes for the same controls. Other characters, and other bytes that
      // are no UTF-8, pass as they are.
      char32_t point = 0;
      const auto length = Utf8CharAt(Name.substr(i), point);
      if (length == 0) {
        if (u <= 0x9F)
          AppendHexByte(out, u);
        else
          out += c;
        ++i;
        continue;
      }
      // The bidirectional controls (U+202A to U+202E, U+2066 to U+2069) and the invisible format
      // characters U+200B to U+200F would make a name read other than it is (a ".exe" shown as ".gpj"):
      // escaped too.
      const bool control = point <= 0x9F || point == 0x2028 || point == 0x2029 ||
                           (point >= 0x200B && point <= 0x200F) || (point >= 0x202A && point <= 0x202E) ||
                           (point >= 0x2066 && point <= 0x2069);
      for (std::size_t k = 0; k < length; ++k)
        if (control)
          AppendHexByte(out, static_cast<unsigned char>(Name[i + k]));
        else
          out += Name[i + k];
      i += length;
      continue;
    }
    if (c == '\\' && !kBackslashSeparates) {
      out += "\\\\";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (u < 0x20 || u == 0x7F) {
      AppendHexByte(out, u);
    } else {
      out += c;
    }
    ++i;
  }
}

void TLineSplitter::Feed(std::string_view Bytes) {
  if (FSkipping) {
    const auto end = Bytes.find('\n');
    if (end == std::string_view::npos) return;
    Bytes.remove_prefix(end + 1);
    FSkipping = false;
  }
  if (FStart == FBuffer.size()) {
    FBuffer.clear();
    FStart = 0;
  } else if (FStart >= 64 * 1024) {
    FBuffer.erase(0, FStart);
    FStart = 0;
  }
  FBuffer.append(Bytes);
}

bool TLineSplitter::HasLine() const {
  return FEnded || FBuffer.find('\n', FStart) != std::string::npos || FBuffer.size() - FStart > FMaxLine;
}

TLineSplitter::TNext TLineSplitter::Next(std::string& Line) {
  if (FFirst) {
    // Windows editors start a list with a byte-order mark; a read may hand over only part of it.
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    const auto have = std::string_view(FBuffer).substr(FStart);
    if (have.size() < kBom.size() && kBom.starts_with(have) && !FEnded) return TNext::NeedMore;
    if (have.starts_with(kBom)) FStart += kBom.size();
    FFirst = false;
  }
  const auto end = FBuffer.find('\n', FStart);
  const auto length = (end == std::string::npos ? FBuffer.size() : end) - FStart;
  if (length > FMaxLine + 1) { // a CR of a CRLF may come on top
    FSkipping = end == std::string::npos && !FEnded;
    FStart = end == std::string::npos ? FBuffer.size() : end + 1;
    return TNext::TooLong;
  }
  if (end == std::string::npos) {
    if (!FEnded) return TNext::NeedMore;
    if (length == 0) return TNext::Ended;
  }
  Line.assign(FBuffer, FStart, length);
  FStart += length + (end == std::string::npos ? 0 : 1);
  if (!Line.empty() && Line.back() == '\r') Line.pop_back();
  if (Line.size() > FMaxLine) return TNext::TooLong;
  return TNext::Line;
}

int RunCli(const std::vector<TNativeString>& Args, TLineSource& Input, TTextSink& Out, TTextSink& Err,
           const TCliLimits& Limits) {
  return TRun(Input, Out, Err, Limits).Main(Args);
}

} // namespace cli

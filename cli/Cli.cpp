#include "cli/Cli.h"

#include "cli/Folders.h"
#include "identify/Vex.Files.h"
#include "platform/ScopeExit.h"
#include "platform/SysUtils.h"
#include "platform/Threads.h"

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace cli {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kHelp =
    "Usage: sigrove-cli [options] PATH...\n"
    "Tells what each file is from its leading bytes, not from its name.\n"
    "\n"
    "  -r, --recursive  identify every file in the folders given, and in their folders\n"
    "  -j, --jobs N     identify N files at a time (default: the number of processors);\n"
    "                   the output is the same whatever N\n"
    "      --json       write one JSON object per file (JSON Lines) instead of text\n"
    "  -                read paths from standard input, one per line\n"
    "      --           take every later argument as a path\n"
    "  -h, --help       show this help and exit\n"
    "      --version    show the version and exit\n"
    "\n"
    "Each file gives one line: short name, description and path, separated by tabs.\n"
    "A file that is neither of a known type nor text shows \"Unknown\". In a name, a\n"
    "control character is written \\t, \\n, \\r or \\xHH, and a backslash that is no\n"
    "folder separator \\\\. With --json each line holds path, type, description,\n"
    "extension and extension_matches, and path_bytes (hex) when path cannot hold the\n"
    "name exactly.\n"
    "\n"
    "Exit status: 0 every file identified, 1 some file unknown, 2 bad usage,\n"
    "3 some file could not be read (the reason is on standard error),\n"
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
};

// The names in UTF-8, converted once rather than once per file.
const TNames& NamesOf(vex::TFileType FileType) {
  static const auto names = [] {
    std::vector<TNames> all;
    for (int i = 0; i < vex::FileTypeCount; ++i) {
      const auto type = static_cast<vex::TFileType>(i);
      all.push_back({plat::WideToUtf8(vex::FileTypeToString(type)),
                     plat::WideToUtf8(vex::FileTypeToDescription(type))});
    }
    return all;
  }();
  return names[static_cast<std::size_t>(FileType)];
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
  vex::TFileType Type = vex::TFileType::Unknown;
  std::string Failure; // empty when the file was identified
};

// What identifying one file gives; runs on any thread.
void Identify(TItem& Item, bool Recursive) {
  try {
    Item.Type = vex::DetectFileType(Item.Path, Item.Kind);
  } catch (const vex::ENotRegularFile& e) {
    std::error_code error;
    const bool folder = !Recursive && fs::is_directory(Item.Path, error);
    Item.Failure = plat::WideToUtf8(e.Message()) + (folder ? " (use -r to identify the files in it)" : "");
  } catch (const plat::Exception& e) {
    Item.Failure = plat::WideToUtf8(e.Message());
  } catch (const std::exception& e) {
    Item.Failure = e.what();
  }
}

// A folder's entries, or why it could not be listed.
struct TListed {
  bool Listed = false;
  std::vector<TFolderEntry> Entries; // sorted
  std::string Reason;
};

// A folder's entries in name order, so that two runs over the same tree print the same lines; runs on any
// thread.
TListed ListSorted(const TNativeString& Folder) {
  TListed listed;
  listed.Listed = ListFolder(Folder, listed.Entries, listed.Reason);
  if (listed.Listed)
    std::sort(listed.Entries.begin(), listed.Entries.end(), [](const auto& a, const auto& b) { return a.Name < b.Name; });
  return listed;
}

// A folder listed ahead of the walk by a worker, or by the walk itself when no worker came to it first.
struct TListing {
  TListing(TNativeString ListedFolder, std::size_t ListedDepth, std::size_t ListedIndex)
      : Folder(std::move(ListedFolder)), Depth(ListedDepth), Index(ListedIndex) {}
  enum class TState { Queued, Listing, Done, Taken };
  TNativeString Folder;
  std::size_t Depth; // how deep the walk is in the tree where it meets the folder
  std::size_t Index; // the folder's place among its siblings
  TState State = TState::Queued;
  TListed Result;
};

// Files identified by N workers while the run walks on and writes the answers in their order. The
// pending items are a window of fixed size: the walk waits for the oldest answer when it is full, so
// memory stays bounded however large the tree. Only the run's own thread writes; a worker only fills in
// the items it took. Items go to the workers, and back, in small batches: taking the lock and waking a
// thread for every file cost more than opening it.
//
// The workers also list folders ahead of the walk (Prefetch), a fixed number at most, and take those
// before any file: the walk waits for them. The walk still decides the order, and takes each listing
// where it meets the folder (Take), so a folder that cannot be listed is reported in its place.
class TPipeline {
public:
  TPipeline(int Jobs, bool Recursive, std::size_t Window)
      : FRecursive(Recursive), FJobs(static_cast<unsigned>(Jobs)),
        FSlots(Window > 0 ? Window : std::max<std::size_t>(1024, 64u * static_cast<unsigned>(Jobs))) {
    for (int i = 0; i < Jobs; ++i) {
      FWorkers.push_back(std::make_unique<TWorker>(*this));
      FWorkers.back()->Start();
    }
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
    if (++FStaged == kBatch) Flush(Emit);
  }

  // Hands the queued items to the workers and emits the answers that are ready: at the end of a folder or
  // of a path the run was given, so nothing waits for a batch to fill. Without Wake, no idle worker is
  // woken for fewer items than a worker takes at once: a running worker takes them, or the next wake-up
  // does (the run wakes the workers before it ever waits). A tree of small folders would otherwise wake
  // a worker, and put it back to sleep, for every file.
  template <class TEmit> void Flush(TEmit&& Emit, bool Wake = true) {
    Publish(Wake);
    EmitReady(Emit, false);
  }

  // Hands every answer still pending to Emit, in order.
  template <class TEmit> void Drain(TEmit&& Emit) {
    Publish();
    while (FHead != FTail)
      EmitReady(Emit, true);
  }

  // The most folders listed ahead of the walk and not yet taken.
  static constexpr std::size_t kPrefetch = 64;

  bool CanPrefetch() const { return FListings.size() < kPrefetch; }

  // Queues Folder to be listed by a worker; Depth and Index tell how soon the walk needs it (the deepest
  // first, then in name order). The answer belongs to the pipeline until Take.
  TListing* Prefetch(TNativeString Folder, std::size_t Depth, std::size_t Index) {
    auto listing = std::make_unique<TListing>(std::move(Folder), Depth, Index);
    auto* queued = listing.get();
    bool wake = false;
    {
      const std::lock_guard lock(FLock);
      FListings.push_back(std::move(listing));
      ++FQueuedListings;
      // A running worker takes it next; only when none runs is one woken.
      wake = FIdle == FJobs;
    }
    if (wake) FWork.notify_one();
    return queued;
  }

  // The listing of a prefetched folder: ready, waited for while a worker makes it, or made on this thread
  // when no worker has begun it.
  TListed Take(TListing* Listing) {
    std::unique_lock lock(FLock);
    if (Listing->State == TListing::TState::Queued) {
      Listing->State = TListing::TState::Taken;
      --FQueuedListings;
      lock.unlock();
      Listing->Result = ListSorted(Listing->Folder);
      lock.lock();
    } else if (Listing->State == TListing::TState::Listing) {
      WakeBeforeWaiting();
      FAwaited = Listing;
      FListed.wait(lock, [&] { return Listing->State == TListing::TState::Done; });
      FAwaited = nullptr;
    }
    TListed listed = std::move(Listing->Result);
    std::erase_if(FListings, [&](const auto& Held) { return Held.get() == Listing; });
    return listed;
  }

private:
  static constexpr std::uint64_t kBatch = 32; // items queued before the workers see them
  static constexpr std::uint64_t kChunk = 16; // the most a worker takes at once

  struct TSlot {
    TItem Item{TNativeString{}};
    bool Done = false;
  };

  class TWorker : public plat::TThread {
  public:
    explicit TWorker(TPipeline& Pipeline) : FPipeline(Pipeline) {}
    ~TWorker() override { WaitForExit(); }

  protected:
    void Execute() override { FPipeline.Work(); }

  private:
    TPipeline& FPipeline;
  };

  const bool FRecursive;
  const unsigned FJobs;
  std::vector<TSlot> FSlots;
  std::mutex FLock;
  std::condition_variable FWork;  // items to take, or the end
  std::condition_variable FReady; // the oldest item has its answer
  std::uint64_t FHead = 0;        // the oldest item not yet emitted (written under the lock by the run)
  std::uint64_t FTail = 0;        // the end of the published items (written under the lock by the run)
  std::uint64_t FStaged = 0;      // items past the tail not yet published (the run's thread only)
  std::uint64_t FNext = 0;        // the next item for a worker
  unsigned FIdle = 0;
  bool FWaiting = false; // the run's thread waits for the oldest item
  bool FStopping = false;
  std::vector<std::unique_ptr<TListing>> FListings; // prefetched, not yet taken (added and removed by the run)
  std::size_t FQueuedListings = 0;                   // of those, the ones no thread has begun
  std::condition_variable FListed;                   // the listing the walk waits for is done
  TListing* FAwaited = nullptr;
  std::vector<std::unique_ptr<TWorker>> FWorkers; // last: stopped before the slots go

  TSlot& Slot(std::uint64_t Index) { return FSlots[Index % FSlots.size()]; }

  void Publish(bool Wake = true) {
    if (FStaged == 0 && !Wake) return;
    unsigned wake = 0;
    {
      const std::lock_guard lock(FLock);
      FTail += FStaged;
      FStaged = 0;
      // Enough idle workers for the items no worker took yet, a chunk each; lazily, only for whole chunks.
      const auto waiting = FTail - FNext;
      wake = static_cast<unsigned>(std::min<std::uint64_t>(FIdle, (Wake ? waiting + kChunk - 1 : waiting) / kChunk));
    }
    for (unsigned i = 0; i < wake; ++i)
      FWork.notify_one();
  }

  // Before the run's thread waits (with the lock held): every idle worker wakes if anything waits for one,
  // since items handed over lazily may not have woken any.
  void WakeBeforeWaiting() {
    if (FIdle > 0 && (FNext != FTail || FQueuedListings > 0)) FWork.notify_all();
  }

  // The queued listing the walk will meet first: the deepest, then the first in name order.
  TListing* MostUrgentListing() {
    if (FQueuedListings == 0) return nullptr;
    TListing* urgent = nullptr;
    for (const auto& listing : FListings)
      if (listing->State == TListing::TState::Queued &&
          (urgent == nullptr || listing->Depth > urgent->Depth ||
           (listing->Depth == urgent->Depth && listing->Index < urgent->Index)))
        urgent = listing.get();
    return urgent;
  }

  void Work() {
    std::unique_lock lock(FLock);
    for (;;) {
      TListing* listing = nullptr;
      while (!FStopping && (listing = MostUrgentListing()) == nullptr && (FNext == FTail || Slot(FNext).Done)) {
        if (FNext != FTail) {
          ++FNext; // answered already (a folder that could not be listed)
          continue;
        }
        ++FIdle;
        FWork.wait(lock);
        --FIdle;
      }
      if (FStopping) return;
      if (listing != nullptr) {
        listing->State = TListing::TState::Listing;
        --FQueuedListings;
        lock.unlock();
        // Only this thread touches the listing until it is marked done.
        try {
          listing->Result = ListSorted(listing->Folder);
        } catch (const std::exception& e) { // out of memory: said where the folder comes, as on the walk
          listing->Result = {false, {}, e.what()};
        }
        lock.lock();
        listing->State = TListing::TState::Done;
        if (FAwaited == listing) NotifyUnlocked(lock, FListed);
        continue;
      }
      // A share of what waits, so that the other workers find some too.
      const auto share = std::clamp<std::uint64_t>((FTail - FNext) / (2 * FJobs), 1, kChunk);
      const auto first = FNext;
      auto last = first;
      while (last != FTail && last - first < share && !Slot(last).Done)
        ++last;
      FNext = last;
      lock.unlock();
      for (auto i = first; i != last; ++i)
        Identify(Slot(i).Item, FRecursive);
      lock.lock();
      for (auto i = first; i != last; ++i)
        Slot(i).Done = true;
      if (FWaiting && FHead >= first && FHead < last) NotifyUnlocked(lock, FReady);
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
        if (Wait && FHead != FTail && !Slot(FHead).Done) {
          WakeBeforeWaiting();
          FWaiting = true;
          FReady.wait(lock, [&] { return Slot(FHead).Done; });
          FWaiting = false;
        }
        while (FHead + ready != FTail && Slot(FHead + ready).Done)
          ++ready;
      }
      if (ready == 0) return;
      // Answered items are the run's alone: no worker goes back to them.
      for (std::uint64_t i = 0; i < ready; ++i)
        Emit(Slot(FHead + i).Item);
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
    for (const auto& arg : Args) {
      if (expectJobs) {
        expectJobs = false;
        if (!SetJobs(Shown(arg))) return Usage("the number of jobs must be a whole number from 1 to " + std::to_string(kMaxJobs));
      } else if (optionsEnd || arg.empty() || arg[0] != '-') {
        targets.push_back({arg, false});
      } else if (IsAscii(arg, "-")) {
        targets.push_back({arg, true});
      } else if (IsAscii(arg, "--")) {
        optionsEnd = true;
      } else if (IsAscii(arg, "-j") || IsAscii(arg, "--jobs")) {
        expectJobs = true;
      } else if (const auto jobs = JobsIn(arg); !jobs.empty()) {
        if (!SetJobs(jobs)) return Usage("the number of jobs must be a whole number from 1 to " + std::to_string(kMaxJobs));
      } else if (IsAscii(arg, "-r") || IsAscii(arg, "--recursive")) {
        FRecursive = true;
      } else if (IsAscii(arg, "--json")) {
        FJson = true;
      } else if (IsAscii(arg, "-h") || IsAscii(arg, "--help")) {
        return Say(kHelp);
      } else if (IsAscii(arg, "--version")) {
        return Say("sigrove-cli " SIGROVE_VERSION "\n");
      } else {
        return Usage("unknown option '" + EscapeName(Shown(arg)) + "'");
      }
    }
    if (expectJobs) return Usage("-j needs a number of jobs");
    if (targets.empty()) return Usage("no path given");

    try {
      // One job works on the run's own thread, as a plain loop; more start their workers.
      std::optional<TPipeline> pipeline;
      if (FJobs > 1) pipeline.emplace(FJobs, FRecursive, FLimits.Window);
      FPipeline = pipeline ? &*pipeline : nullptr;
      for (const auto& target : targets) {
        if (target.FromInput) {
          TNativeString line;
          while (FInput.ReadLine(line))
            if (!line.empty()) Visit(line);
        } else {
          Visit(target.Path);
        }
      }
      if (FPipeline) FPipeline->Drain([this](const TItem& Item) { Emit(Item); });
      FOut.Flush();
    } catch (const EWriteFailure& e) {
      return WriteFailed(e);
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

  void Visit(const TNativeString& Path) {
    std::error_code error;
    if (FRecursive && fs::is_directory(fs::path(Path), error))
      Enter(Path, ListSorted(Path));
    else
      Submit(TItem(Path));
    if (FPipeline) FPipeline->Flush([this](const TItem& Ready) { Emit(Ready); });
  }

  // A folder being walked: its entries in name order, where the walk is among them, and the subfolders
  // handed to the workers to list ahead, in entry order.
  struct TFrame {
    TNativeString Folder;
    std::vector<TFolderEntry> Entries;
    std::size_t Next = 0;        // the entry the walk is at
    std::size_t NextQueued = 0;  // the first entry not yet looked at for prefetching
    std::vector<std::pair<std::size_t, TListing*>> Queued; // the entry and its listing, in entry order
    std::size_t Taken = 0;                                   // of those, the ones the walk took
    std::size_t Pending() const { return Queued.size() - Taken; }
  };
  std::vector<TFrame*> FFrames; // the folders being walked, the top first

  // The most subfolders of one folder listed ahead: a wide folder leaves room for the deeper ones.
  static constexpr std::size_t kPrefetchPerFolder = 16;

  // Walks a folder listed (or not) already. A link to a folder is never followed: it could lead back up
  // the tree.
  void Enter(const TNativeString& Folder, TListed Listed) {
    if (!Listed.Listed) return Report(TItem(Folder, std::move(Listed.Reason)));
    TFrame frame;
    frame.Folder = Folder;
    frame.Entries = std::move(Listed.Entries);
    FFrames.push_back(&frame);
    const plat::TScopeExit leave([this]() noexcept { FFrames.pop_back(); });
    PrefetchAhead();
    for (; frame.Next < frame.Entries.size(); ++frame.Next) {
      const auto& entry = frame.Entries[frame.Next];
      if (entry.Kind == TEntryKind::LinkedFolder) continue;
      auto path = Join(frame.Folder, entry.Name);
      if (entry.Kind == TEntryKind::Folder) {
        Enter(path, ListingOf(frame, path));
      } else {
        TItem item(std::move(path));
        if (entry.Kind == TEntryKind::File) item.Kind = vex::TPathKind::ListedAsFile;
        Submit(std::move(item));
      }
    }
    if (FPipeline) FPipeline->Flush([this](const TItem& Ready) { Emit(Ready); }, false);
  }

  // The listing of the subfolder the walk is at: from the worker it was handed to, or made here.
  TListed ListingOf(TFrame& Frame, const TNativeString& Path) {
    if (Frame.Pending() == 0 || Frame.Queued[Frame.Taken].first != Frame.Next) return ListSorted(Path);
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
        f.Queued.emplace_back(f.NextQueued, FPipeline->Prefetch(Join(f.Folder, entry.Name), depth, f.NextQueued));
      }
    }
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
    if (FPipeline) return FPipeline->Submit(std::move(Item), false, [this](const TItem& Ready) { Emit(Ready); });
    Identify(Item, FRecursive);
    Emit(Item);
  }

  // A folder that could not be listed, in its place among the lines.
  void Report(TItem Item) {
    if (FPipeline) return FPipeline->Submit(std::move(Item), true, [this](const TItem& Ready) { Emit(Ready); });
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
    const auto type = Item.Type;
    if (type == vex::TFileType::Unknown) FUnknown = true;
    const auto& [name, description] = NamesOf(type);
    if (FJson) {
      const auto extension = ExtensionOf(Item.Path);
      const auto lost = LostBytes(Item.Path.native());
      FOut.Write("{\"path\":" + JsonString(Shown(Item.Path.native())) + (lost.empty() ? "" : ",\"path_bytes\":\"" + lost + "\"") +
                 ",\"type\":" + JsonString(name) + ",\"description\":" + JsonString(description) +
                 ",\"extension\":" + JsonString(plat::WideToUtf8(extension)) + ",\"extension_matches\":" +
                 (vex::ExtensionNamesType(extension, type) ? "true" : "false") + "}\n");
    } else {
      FLine.assign(name).append(1, '\t').append(description).append(1, '\t');
#ifdef _WIN32
      AppendEscapedName(FLine, Shown(Item.Path.native()));
#else
      AppendEscapedName(FLine, Item.Path.native()); // a Linux name's bytes, as they are
#endif
      FLine += '\n';
      FOut.Write(FLine);
    }
  }
};

} // namespace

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

void AppendEscapedName(std::string& Out, std::string_view Name) {
#ifdef _WIN32
  constexpr bool kBackslashSeparates = true;
#else
  constexpr bool kBackslashSeparates = false;
#endif
  const bool plain = std::none_of(Name.begin(), Name.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F || (c == '\\' && !kBackslashSeparates);
  });
  if (plain) {
    Out.append(Name);
    return;
  }
  std::string& out = Out;
  for (const char c : Name) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\\' && !kBackslashSeparates) {
      out += "\\\\";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (u < 0x20 || u == 0x7F) {
      static constexpr char kDigits[] = "0123456789abcdef";
      out += "\\x";
      out += kDigits[u >> 4];
      out += kDigits[u & 0xF];
    } else {
      out += c;
    }
  }
}

int RunCli(const std::vector<TNativeString>& Args, TLineSource& Input, TTextSink& Out, TTextSink& Err,
           const TCliLimits& Limits) {
  return TRun(Input, Out, Err, Limits).Main(Args);
}

} // namespace cli

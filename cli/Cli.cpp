// The run of sigrove-cli: its options, the files' lines and renames in the walk's order, --undo, and the
// lines of standard input.

#include "cli/Cli.h"

#include "cli/Output.h"
#include "cli/Pipeline.h"
#include "cli/Record.h"
#include "identify/Vex.Identify.h"
#include "identify/Vex.Files.h"
#include "identify/Vex.Rename.h"
#include "identify/Vex.Words.h"
#include "platform/ScopeExit.h"
#include "platform/SysUtils.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cwctype>
#include <fstream>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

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

// The run of the program: its options, then the paths given (or the record to undo), each file's line
// written and its rename made as the walk hands the answers over, in the walk's order.
class TRun : private TItemSink {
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
      TWalk walk(FJobs, FRecursive, FFix && !FDryRun, FLimits, *this);
      FWalk = &walk;
      for (const auto& target : targets) {
        if (target.FromInput) {
          ReadInput();
        } else {
          walk.Visit(target.Path);
        }
      }
      walk.Drain();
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
  TWalk* FWalk = nullptr; // while the paths are walked
  std::string FLine;      // reused: one line per file adds up over many files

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
          FWalk->Drain();
          FOut.Flush();
        }
        if (!FInput.ReadLine(line)) return;
      } catch (const ELineTooLong& e) {
        FWalk->Report(TItem(StandardInputName(), e.what()));
        continue;
      } catch (const EInputFailure& e) {
        FWalk->Report(TItem(StandardInputName(), e.what()));
        return;
      }
      if (!line.empty()) FWalk->Visit(line);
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
      FOut.Write(UndoJsonLine(Rename.To, Rename.From, refusal, FDryRun));
    } else if (refusal.empty()) {
      RenameTextLine(FLine, FDryRun, Rename.To, Rename.From);
      FOut.Write(FLine);
    }
    undo.Recorded();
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

  void Emit(const TItem& Item) override {
    if (!Item.Failure.empty()) {
      FUnreadable = true;
      // Keeps the order a person sees on a terminal where both streams meet.
      FOut.Flush();
      Diagnose(EscapeName(Shown(Item.Path)) + ": " + Item.Failure);
      return;
    }
    const auto& identity = Item.Identity;
    const auto& format =
        identity.Format != nullptr ? *identity.Format : vex::FormatOfFileType(identity.FileType);
    if (&format == &vex::FormatOfFileType(vex::TFileType::Unknown)) FUnknown = true;
    // Renamed on this thread, in the order of the lines: the same renames whatever the number of jobs.
    // The verdict on the name, once: the JSON line's extension_matches and the rename both read it. (The
    // path is taken apart only here: a plain line needs none of its parts.)
    const fs::path path = FJson || FFix ? fs::path(Item.Path) : fs::path();
    const auto fix = FJson || FFix ? vex::ExtensionFixOf(path, identity) : vex::TExtensionFix{};
    if (FJson) {
      TRename rename = FFix ? FixExtension(Item, path, fix) : TRename(*this);
      const auto& renamed = rename.Target;
      FOut.Write(FileJsonLine(path, identity, format, fix, renamed, rename.Refusal, FDryRun));
      rename.Recorded();
    } else {
      FileTextLine(FLine, NamesOf(format), Item.Path);
      FOut.Write(FLine);
      if (TRename rename = FFix ? FixExtension(Item, path, fix) : TRename(*this); !rename.Target.empty()) {
        RenameTextLine(FLine, FDryRun, Item.Path, rename.Target);
        FOut.Write(FLine);
        rename.Recorded();
      }
    }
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
  TRename FixExtension(const TItem& Item, const fs::path& Path, const vex::TExtensionFix& fix) {
    TRename rename(*this);
    if (!fix.Needed || fix.Extension.empty()) return rename;
    const auto& target = fix.Target.native();
    try {
      if (FDryRun) {
        // The checks of a real run, but the rename itself, in the same order and words.
        vex::detail::CheckNewName(fix.Target);
        vex::detail::CheckFolderAllowsRename(Path);
        std::error_code error;
        if (FClaimed.contains(ClaimedName(target)) ||
            (!FFreed.contains(target) && fs::exists(fs::symlink_status(fix.Target, error))))
          throw vex::ERenameError(vex::TRenameFailure::TargetExists,
                                  vex::ShownFileName(fix.Target) + L" already exists");
        FClaimed.insert(ClaimedName(target));
        FFreed.insert(Item.Path);
        FFreed.erase(target);
      } else {
        BeforeRename();
        // Through the folder the walk holds, checked there: never by a path from the working folder.
        if (Item.Folder)
          vex::RenameIdentifiedAt(Item.Folder->Get(), Item.Name, fix.Target.filename().native(), Path,
                                  fix.Target, Item.Identity);
        else
          vex::RenameIdentified(Path, fix.Target, Item.Identity);
        rename.Made(Item.Folder, Item.Name.empty() ? Path.filename().native() : Item.Name, Path);
      }
    } catch (const vex::ERenameError& e) {
      FUnreadable = true;
      FOut.Flush();
      rename.Refusal = plat::WideToUtf8(e.Message());
      Diagnose(EscapeName(Shown(Item.Path)) + ": not renamed: " + rename.Refusal);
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

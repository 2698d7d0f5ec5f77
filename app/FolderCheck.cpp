/*
 * Runs the command-line check on a worker thread and turns its text output into rows for a
 * consumer on another thread. The sinks cut both streams into lines, Line makes rows of them, and
 * Publish moves the gathered batch into the waiting list, which Take empties. Gathered rows belong
 * to the worker alone, while the waiting list and the wake and end flags are shared under one
 * lock.
 */
#include "app/FolderCheck.h"

#include "cli/Cli.h"
#include "platform/SysUtils.h"

namespace fs = std::filesystem;

namespace app {

namespace {

// No input: the run is given its folder as an argument.
class TNoInput : public cli::TLineSource {
public:
  bool ReadLine(cli::TNativeString&) override { return false; }
};

cli::TNativeString NativeArgument(std::string_view Text) {
#ifdef _WIN32
  return plat::Utf8ToWide(Text);
#else
  return cli::TNativeString(Text);
#endif
}

} // namespace

// One of the run's two streams, cut into lines.
class TFolderCheck::TSink : public cli::TTextSink {
public:
  TSink(TFolderCheck& Owner, bool Error) : FOwner(Owner), FError(Error) {}
  // A write may end mid-line: after "ab\ncd", "ab" is handed over and "cd" stays in FLine until a
  // later write completes it.
  void Write(std::string_view Text) override {
    if (FOwner.FCancel.load()) throw cli::EWriteFailure("the check was cancelled");
    FLine.append(Text);
    std::size_t start = 0;
    for (std::size_t end; (end = FLine.find('\n', start)) != std::string::npos; start = end + 1)
      FOwner.Line(std::string_view(FLine).substr(start, end - start), FError);
    FLine.erase(0, start);
  }
  void Flush() override {
    if (!FError) FOwner.Publish(false);
  }

private:
  TFolderCheck& FOwner;
  bool FError;
  std::string FLine;
};

TFolderCheck::TFolderCheck(fs::path Root, TWake Wake)
    : TFolderCheck(std::move(Root), std::move(Wake), TOptions()) {}

TFolderCheck::TFolderCheck(fs::path Root, TWake Wake, TOptions Options)
    : FRoot(std::move(Root)), FWake(std::move(Wake)), FOptions(std::move(Options)),
      FLastPublish(std::chrono::steady_clock::now()) {
  // Started in the body, not the initialiser list, because Run uses members that must all be set
  // up first.
  FThread = std::make_unique<plat::TBodyThread>([this] { Run(); });
  FThread->Start();
}

TFolderCheck::~TFolderCheck() {
  Cancel();
  FThread.reset();
}

void TFolderCheck::Cancel() {
  FCancel.store(true);
}

void TFolderCheck::Run() {
  std::vector<cli::TNativeString> args;
  for (const char* arg : {"--json", "-r", "--fix-extensions", "--dry-run"})
    args.push_back(NativeArgument(arg));
  for (const auto& arg : FOptions.ExtraArguments)
    args.push_back(NativeArgument(arg));
  // Ends the options, so a folder whose name begins with a dash is still read as a path.
  args.push_back(NativeArgument("--"));
  args.push_back(FRoot.native());
  TNoInput input;
  TSink out(*this, false), err(*this, true);
  int code = cli::ExitWriteFailed;
  try {
    code = cli::RunCli(args, input, out, err);
  } catch (...) {
    // Whatever ended the run early, the rows found so far stay and the window hears of the end.
  }
  // Stored before the end is published, so whoever sees the end reads the final code and not -1.
  FExitCode.store(code);
  Publish(true);
}

void TFolderCheck::Line(std::string_view Text, bool Error) {
  if (Error) {
    const auto note = NoteFromCli(Text, FRoot);
    if (!note) return;
    constexpr std::string_view notRenamed = "not renamed: ";
    if (note->Message.starts_with(notRenamed)) {
      // The file's own line follows: it is a wrong name that no rename can fix now.
      FNotRenamed[note->Path] = note->Message.substr(notRenamed.size());
      // Returns before the count, so the file is counted once, when its own row comes.
      return;
    }
    FGathered.push_back(UnreadableRow(*note, FRoot));
  } else {
    auto row = RowFromJson(Text, FRoot);
    if (!row) return;
    if (const auto refused = FNotRenamed.find(row->Path); refused != FNotRenamed.end()) {
      row->Kind = TRowKind::Wrong;
      row->Note = plat::Utf8ToWide(refused->second);
      FNotRenamed.erase(refused);
    }
    FGathered.push_back(std::move(*row));
  }
  FFound.fetch_add(1);
  // The time is checked only when a line arrives; a quiet run hands its rows over at a flush or
  // the end.
  if (FGathered.size() >= FOptions.BatchRows ||
      std::chrono::steady_clock::now() - FLastPublish >= FOptions.Gather)
    Publish(false);
}

void TFolderCheck::Publish(bool End) {
  bool wake = false;
  {
    const std::lock_guard lock(FLock);
    if (!FCancel.load()) {
      if (FWaiting.empty())
        FWaiting = std::move(FGathered);
      else
        FWaiting.insert(FWaiting.end(), std::make_move_iterator(FGathered.begin()),
                        std::make_move_iterator(FGathered.end()));
    }
    FGathered.clear();
    if (End) FEnded = true;
    // Three batches before one Take cause one wake, since FWoken stays set until that Take.
    if ((!FWaiting.empty() || End) && !FWoken) {
      FWoken = true;
      wake = true;
    }
  }
  FLastPublish = std::chrono::steady_clock::now();
  if (End) FEndedSignal.notify_all();
  // Called with the lock released, so a callback that calls Take directly does not deadlock.
  if (wake && FWake) FWake();
}

bool TFolderCheck::Take(std::vector<TFolderRow>& Rows) {
  const std::lock_guard lock(FLock);
  FWoken = false;
  if (Rows.empty())
    Rows = std::move(FWaiting);
  else
    Rows.insert(Rows.end(), std::make_move_iterator(FWaiting.begin()),
                std::make_move_iterator(FWaiting.end()));
  FWaiting.clear();
  // The last rows and FEnded are set under one lock, so true means no more rows will come.
  return FEnded;
}

void TFolderCheck::Wait() {
  std::unique_lock lock(FLock);
  FEndedSignal.wait(lock, [this] { return FEnded; });
}

} // namespace app

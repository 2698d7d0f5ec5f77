#pragma once
// Checking a folder for the folder window: sigrove-cli's own run (`--json -r --fix-extensions --dry-run`)
// on a thread of its own, its lines read back into rows, which wait in batches for the window's thread to
// take them. Cancel stops the run at its next line: its output then refuses to be written, which ends a run
// at once, as a closed pipe does. Portable.

#include "app/FolderModel.h"
#include "platform/Threads.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <memory>
#include <map>
#include <vector>

namespace app {

class TFolderCheck {
public:
  // Called on the checking thread when rows begin to wait where none waited, and once at the end: the
  // window posts itself a message then and takes what waits. Never called twice before a Take.
  using TWake = std::function<void()>;

  struct TOptions {
    // How long rows may gather before they are handed over, and how many make a batch at once.
    std::chrono::milliseconds Gather{30};
    std::size_t BatchRows = 512;
    // Further arguments for the run (tests: "-j1").
    std::vector<std::string> ExtraArguments;
  };

  TFolderCheck(std::filesystem::path Root, TWake Wake);
  TFolderCheck(std::filesystem::path Root, TWake Wake, TOptions Options);
  // Cancels the run and waits for its thread.
  ~TFolderCheck();
  TFolderCheck(const TFolderCheck&) = delete;
  TFolderCheck& operator=(const TFolderCheck&) = delete;

  // Stops the run at its next line; rows already handed over stay, later ones are dropped.
  void Cancel();
  bool Cancelled() const noexcept { return FCancel.load(); }
  // Moves the rows waiting into Rows (appended); answers whether the run has ended and every row is taken.
  bool Take(std::vector<TFolderRow>& Rows);
  // Files answered so far (also those still waiting), for the count the window shows during the walk.
  std::size_t Found() const noexcept { return FFound.load(); }
  // Waits for the run's end (tests, and the window closing).
  void Wait();
  // sigrove-cli's exit code once ended.
  int ExitCode() const noexcept { return FExitCode.load(); }

private:
  class TSink;
  void Run();
  void Line(std::string_view Text, bool Error);
  void Publish(bool End);

  std::filesystem::path FRoot;
  TWake FWake;
  TOptions FOptions;
  std::atomic<bool> FCancel{false};
  std::atomic<std::size_t> FFound{0};
  std::atomic<int> FExitCode{-1};

  // The run's own (its thread only).
  std::vector<TFolderRow> FGathered;
  std::chrono::steady_clock::time_point FLastPublish;
  std::map<std::filesystem::path, std::string>
      FNotRenamed; // a refused dry rename, said before the file's line

  std::mutex FLock;
  std::vector<TFolderRow> FWaiting; // under FLock
  bool FWoken = false;              // under FLock: a wake is out and no Take followed
  bool FEnded = false;              // under FLock
  std::condition_variable FEndedSignal;
  std::unique_ptr<plat::TBodyThread> FThread; // last: it ends before the rest goes
};

} // namespace app

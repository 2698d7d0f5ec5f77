// The program's own run with a hand at the window: drops a stream of files on it, then closes it while
// analyses are still in flight, and lets the process end the way Sigrove.exe ends. scripts/e2e-close runs
// it many times under Wine and fails on any crash report of the exit.
//
//   sigrove-close-driver FOLDER [CLOSE_AFTER_MS [DROPS [held]]]
//
// Every regular file of FOLDER is dropped in turn (DROPS drops, 50 by default, a few milliseconds apart, so
// each is opened), then the window gets WM_CLOSE CLOSE_AFTER_MS (300 by default) after the last drop.
// With "held" the close waits instead until a worker is inside the detector, and that worker keeps
// matching the file's bytes (the real detector, over and over) until the process has ended, so the exit
// always runs while an analysis is in flight. Prints what was in flight when the loop ended and when main
// returned.

#include "app/Drop_testutil.h"
#include "app/Program.h"
#include "app/RavovudeUI.h"
#include "app/RavovudeUI_testseam.h"

#include <windows.h>
#include <shellapi.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Held: the first worker that reads signals it, then matches until the process ends (or 5 s pass). Plain
// atomics of static storage: nothing destroys them at exit, so the worker may go on using them.
std::atomic<bool> reading{false};
std::atomic<int> matching{0};

std::vector<std::wstring> Arguments() {
  std::vector<std::wstring> args;
  int count = 0;
  LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (argv == nullptr) return args;
  for (int i = 1; i < count; ++i)
    args.emplace_back(argv[i]);
  ::LocalFree(argv);
  return args;
}

} // namespace

int main() {
  const std::vector<std::wstring> args = Arguments();
  if (args.empty()) {
    std::fprintf(stderr, "usage: sigrove-close-driver FOLDER [CLOSE_AFTER_MS [DROPS]]\n");
    return 2;
  }
  std::vector<std::wstring> files;
  for (const auto& entry : std::filesystem::directory_iterator(args[0]))
    if (entry.is_regular_file()) files.push_back(entry.path().wstring());
  if (files.empty()) {
    std::fprintf(stderr, "sigrove-close-driver: no files to drop\n");
    return 2;
  }
  const int closeAfterMs = args.size() > 1 ? std::stoi(args[1]) : 300;
  const int drops = args.size() > 2 ? std::stoi(args[2]) : 50;
  const bool held = args.size() > 3 && args[3] == L"held";

  std::shared_ptr<const app::TForm1Seam::TWorkCounters> counters;
  std::atomic<int> dropped{0};
  std::atomic<bool> closed{false};
  std::thread hand;
  const int status = app::RunProgram({}, [&](app::TForm1& Form) {
    counters = app::TForm1Seam::WorkCounters(Form);
    if (held)
      app::TForm1Seam::SetDetector(Form, [](const plat::String& Path) {
        ++matching;
        reading = true;
        vex::TIdentity type = vex::IdentifyFile(Path);
        for (const DWORD until = ::GetTickCount() + 5000; ::GetTickCount() < until;)
          type = vex::IdentifyFile(Path);
        --matching;
        return type;
      });
    const HWND window = Form.Handle();
    hand = std::thread([&, window] {
      for (int i = 0; i < 3000 && !::IsWindowVisible(window); ++i)
        ::Sleep(10);
      for (int i = 0; i < drops; ++i) {
        const std::wstring& file = files[static_cast<std::size_t>(i) % files.size()];
        if (!::PostMessageW(window, WM_DROPFILES,
                            reinterpret_cast<WPARAM>(app::test::MakeDrop({file}, POINT{4, 4})), 0))
          break;
        ++dropped;
        ::Sleep(3);
      }
      if (held)
        for (int i = 0; i < 3000 && !reading; ++i)
          ::Sleep(5);
      else
        ::Sleep(static_cast<DWORD>(closeAfterMs));
      closed = ::PostMessageW(window, WM_CLOSE, 0, 0) != FALSE;
    });
  });
  if (hand.joinable()) hand.join();
  if (counters)
    std::printf("close-driver: %d drops, closed %s; at the loop's end %d worker(s) alive, %d at most, "
                "%d hand-over(s) queued, %d run; %d worker(s) matching as main returns; status %d\n",
                dropped.load(), closed ? "yes" : "no", counters->Alive.load(), counters->PeakAlive.load(),
                counters->HandOversQueued.load(), counters->HandOversRun.load(), matching.load(), status);
  std::fflush(stdout);
  if (!closed || (held && !reading)) return 3;
  return status;
}

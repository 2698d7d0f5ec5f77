// A thousand drops posted in one burst onto the main window, under Wine on a display, as a user dragging a
// stream of files would send them: the threads the process holds before and at most, its working set at
// most, the paints during the burst, the time from the last drop to its result on screen, and the main
// thread's own work per drop (its handling of WM_DROPFILES). The window test of the same burst checks that
// few threads live and the last file shows; this program gives the figures.
//
//   sigrove-drop-burst-bench.exe [--rounds R]

#include "app/Drop_testutil.h"
#include "app/RavovudeUI.h"
#include "platform/win32/Forms_testutil.h"
#include "platform/win32/Handles.h"

#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using app::test::ThreadsOfThisProcess;

std::wstring Write(const fs::path& Path, const std::vector<unsigned char>& Data) {
  std::ofstream(Path, std::ios::binary)
      .write(reinterpret_cast<const char*>(Data.data()), std::streamsize(Data.size()));
  return Path.wstring();
}

long long Us(Clock::duration D) {
  return static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(D).count());
}

void Burst(app::TForm1& Form, const std::vector<std::wstring>& Files, const std::wstring& Last) {
  const HWND wnd = Form.Handle();
  const int threadsBefore = ThreadsOfThisProcess();
  std::atomic<bool> posted{false};
  Clock::time_point lastPost;
  std::thread poster([&] {
    for (int i = 0; i < 1000; ++i) {
      const std::wstring& f = i == 999 ? Last : Files[static_cast<std::size_t>(i) % Files.size()];
      ::PostMessageW(wnd, WM_DROPFILES, reinterpret_cast<WPARAM>(app::test::MakeDrop({f}, POINT{2, 2})), 0);
      if (i % 7 == 0) ::Sleep(1);
    }
    lastPost = Clock::now();
    posted = true;
  });
  int peakThreads = 0, paints = 0, drops = 0;
  std::size_t peakMemory = 0;
  Clock::duration dropWork{}, worstDrop{};
  bool shown = false;
  const auto started = Clock::now();
  while (!shown && Clock::now() - started < std::chrono::seconds(60)) {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_PAINT && !posted) ++paints;
      ::TranslateMessage(&msg);
      const auto before = Clock::now();
      ::DispatchMessageW(&msg);
      if (msg.message == WM_DROPFILES) {
        const auto took = Clock::now() - before;
        ++drops;
        dropWork += took;
        worstDrop = std::max(worstDrop, took);
      }
    }
    peakThreads = std::max(peakThreads, ThreadsOfThisProcess());
    PROCESS_MEMORY_COUNTERS pmc{};
    if (::GetProcessMemoryInfo(::GetCurrentProcess(), &pmc, sizeof(pmc)))
      peakMemory = std::max(peakMemory, std::size_t(pmc.WorkingSetSize));
    shown = posted && Form.File_Name->Caption() == L"last.gz" && !Form.File_Loading->Visible();
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
  }
  poster.join();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastPost);
  std::printf(
      "burst: threads %d before, %d at most; working set at most %zu MB; paints during the burst %d; "
      "last result %lld ms after the last drop; main thread per drop %lld us on average, %lld us at most "
      "(%d drops handled)%s\n",
      threadsBefore, peakThreads, peakMemory >> 20, paints, static_cast<long long>(ms.count()),
      drops > 0 ? Us(dropWork) / drops : 0, Us(worstDrop), drops, shown ? "" : "; the last never showed");
}

} // namespace

int main(int argc, char** argv) {
  int rounds = 3;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--rounds" && i + 1 < argc)
      rounds = std::max(1, std::atoi(argv[++i]));
    else {
      std::fprintf(stderr, "usage: sigrove-drop-burst-bench.exe [--rounds R]\n");
      return 2;
    }
  }
  const fs::path dir =
      fs::temp_directory_path() / ("sigrove-burst-" + std::to_string(std::random_device()()));
  fs::create_directories(dir);
  const std::vector<unsigned char> png = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A,
                                          0,    0,    0,    0x0D, 'I',  'H',  'D',  'R'};
  const std::vector<unsigned char> gzip = {0x1F, 0x8B, 0x08, 0x00, 0, 0, 0, 0, 0, 0x03, 1, 2, 3, 4, 5, 6};
  std::vector<std::wstring> files;
  for (int i = 0; i < 50; ++i)
    files.push_back(Write(dir / (L"d" + std::to_wstring(i) + L".png"), png));
  const std::wstring last = Write(dir / L"last.gz", gzip);

  plat::Application->Initialize();
  for (int r = 0; r < rounds; ++r) {
    auto form = std::make_unique<app::TForm1>(nullptr);
    form->DoCreate();
    form->Show();
    plat::test::PumpUntil([&] { return form->Showing(); });
    Burst(*form, files, last);
    form.reset();
    plat::test::PumpFor(50);
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return 0;
}

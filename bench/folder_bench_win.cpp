// The folder window on a large tree (100,000 files by default), under Wine on a display:
//  - the walk: the window's check (sigrove-cli's run with --json --fix-extensions --dry-run, its lines read
//    back into rows and taken in batches into the list) against sigrove-cli -r itself (the same run in this
//    process, its text thrown away), on the same tree in the same round (target: within 1.2x);
//  - the first rows: from the start to the first batch in the list, against the run's own first line
//    (target: under 300 ms);
//  - memory: the private bytes the list holds for every row (target: under 100 MB);
//  - scrolling: a key held down (a move and a repaint per key) in the list of every row, against the same
//    list holding one screen of rows (virtual: the same cost), and the key repeat's 33 ms.
// Times are medians over the rounds.
//
//   sigrove-folder-bench.exe [--files N] [--rounds R] [--folder PATH]
// --folder checks an existing tree instead of making one (in the temporary folder, removed at the end).

#include "app/FolderCheck.h"
#include "app/FolderWindow.h"
#include "cli/Cli.h"
#include "controls/Lum.Forms.h"
#include "platform/win32/Forms_testutil.h"

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration D) {
  return std::chrono::duration<double, std::milli>(D).count();
}

double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  return V[V.size() / 2];
}

// The memory the process holds: its private bytes, or where the system does not count them, its working
// set. WORKAROUND(wine): Wine answers 0 for the private bytes; remove the fallback when it counts them.
std::size_t PrivateBytes() {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof counters;
  ::GetProcessMemoryInfo(::GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                         sizeof counters);
  return counters.PrivateUsage > 0 ? counters.PrivateUsage : counters.WorkingSetSize;
}

// A thousand folders of a hundred files each for 100,000: pictures, documents and archives, one in thirty
// misnamed, some text.
void MakeTree(const fs::path& Root, int Files) {
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), jpeg("\xff\xd8\xff\xe0\0\x10JFIF\0", 11),
      pdf("%PDF-1.7\n"), zip("PK\x03\x04\x14\0\0\0", 8), text("notes\n");
  const std::pair<const std::string*, const char*> kinds[] = {
      {&png, "png"}, {&jpeg, "jpg"}, {&pdf, "pdf"}, {&zip, "zip"}, {&text, "txt"}};
  for (int i = 0; i < Files; ++i) {
    const fs::path folder = Root / ("folder " + std::to_string(i / 100));
    if (i % 100 == 0) fs::create_directories(folder);
    const auto& [bytes, extension] = kinds[i % 5];
    const char* named = i % 30 == 7 ? kinds[(i + 1) % 4].second : extension;
    std::ofstream(folder / ("file " + std::to_string(i) + "." + named), std::ios::binary) << *bytes;
  }
}

class TNullSink : public cli::TTextSink {
public:
  void Write(std::string_view Text) override {
    if (First == Clock::time_point()) First = Clock::now();
    Bytes += Text.size();
  }
  Clock::time_point First;
  std::size_t Bytes = 0;
};

class TNoInput : public cli::TLineSource {
public:
  bool ReadLine(cli::TNativeString&) override { return false; }
};

struct TRound {
  double Cli = 0, CliFirst = 0, Folder = 0, FolderFirst = 0;
  std::size_t Rows = 0, Memory = 0;
};

TRound Round(const fs::path& Root) {
  TRound round;
  {
    TNullSink out, err;
    TNoInput input;
    const auto start = Clock::now();
    cli::RunCli({L"-r", L"--", Root.native()}, input, out, err);
    round.Cli = Ms(Clock::now() - start);
    round.CliFirst = Ms(out.First - start);
  }
  {
    // The window's thread as it runs: woken by the check, takes every row waiting into the list.
    const std::size_t before = PrivateBytes();
    app::TFolderModel model(Root);
    HANDLE wake = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    const auto start = Clock::now();
    Clock::time_point first;
    {
      app::TFolderCheck check(Root, [wake] { ::SetEvent(wake); });
      for (bool ended = false; !ended;) {
        ::WaitForSingleObject(wake, INFINITE);
        std::vector<app::TFolderRow> rows;
        ended = check.Take(rows);
        if (!rows.empty() && first == Clock::time_point()) first = Clock::now();
        model.Add(std::move(rows));
      }
    }
    round.Folder = Ms(Clock::now() - start);
    round.FolderFirst = Ms(first - start);
    round.Rows = model.RowCount();
    round.Memory = PrivateBytes() - before;
    ::CloseHandle(wake);
  }
  return round;
}

// Milliseconds per key held down in a list of Model's rows: the cursor moves and the list repaints.
double ScrollCost(app::TFolderModel& Model, int Keys) {
  auto* form = new lum::FXForm(plat::Application);
  form->SetClientSize(780, 500);
  auto* list = new app::TFolderList(form, Model);
  list->SetParent(form);
  list->SetBounds(16, 16, 748, 468);
  form->Show();
  plat::test::PumpFor(300);
  list->SetFocus();
  const HWND window = list->Handle();
  const auto start = Clock::now();
  for (int i = 0; i < Keys; ++i) {
    ::SendMessageW(window, WM_KEYDOWN, i < Keys / 2 ? VK_DOWN : VK_NEXT, 0);
    ::UpdateWindow(window);
  }
  const double cost = Ms(Clock::now() - start) / Keys;
  delete form;
  return cost;
}

} // namespace

int main(int argc, char** argv) {
  int files = 100000, rounds = 3;
  fs::path folder;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--files") files = std::atoi(argv[i + 1]);
    if (arg == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
    if (arg == "--folder") folder = argv[i + 1];
  }
  const bool made = folder.empty();
  if (made) {
    folder = fs::temp_directory_path() / ("sigrove-folder-bench-" + std::to_string(::GetCurrentProcessId()));
    std::printf("making %d files under %ls\n", files, folder.c_str());
    MakeTree(folder, files);
  }
  std::vector<double> cli, cliFirst, check, checkFirst;
  std::size_t memory = 0, rows = 0;
  Round(folder); // warms the cache
  for (int r = 0; r < rounds; ++r) {
    const TRound round = Round(folder);
    cli.push_back(round.Cli);
    cliFirst.push_back(round.CliFirst);
    check.push_back(round.Folder);
    checkFirst.push_back(round.FolderFirst);
    memory = std::max(memory, round.Memory);
    rows = round.Rows;
  }
  std::printf("rows: %zu\n", rows);
  std::printf("walk: sigrove-cli -r %.0f ms, the window's check %.0f ms: %.2fx (target within 1.2x)\n",
              Median(cli), Median(check), Median(check) / Median(cli));
  std::printf(
      "first rows in the list after %.0f ms (the run's own first line: %.0f ms; target under 300 ms)\n",
      Median(checkFirst), Median(cliFirst));
  std::printf(
      "memory the list holds: %.1f MB, %.0f bytes a row; the whole process: %.1f MB (target under 100 MB)\n",
      static_cast<double>(memory) / 1048576.0,
      rows > 0 ? static_cast<double>(memory) / static_cast<double>(rows) : 0.0,
      static_cast<double>(PrivateBytes()) / 1048576.0);

  // Cancel in the middle: from the call to the run's end, against the time between two hand-overs.
  std::vector<double> cancels;
  std::size_t keptAtCancel = 0;
  for (int r = 0; r < rounds; ++r) {
    HANDLE wake = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    app::TFolderCheck run(folder, [wake] { ::SetEvent(wake); });
    std::vector<app::TFolderRow> taken;
    while (taken.size() < static_cast<std::size_t>(rows) / 3) {
      ::WaitForSingleObject(wake, INFINITE);
      if (run.Take(taken)) break;
    }
    const auto start = Clock::now();
    run.Cancel();
    run.Wait();
    cancels.push_back(Ms(Clock::now() - start));
    run.Take(taken);
    keptAtCancel = taken.size();
    ::CloseHandle(wake);
  }
  std::printf(
      "cancel a third of the way: the run ended %.1f ms after it (target within 100 ms), %zu rows kept\n",
      Median(cancels), keptAtCancel);

  // Scrolling, with every row against one screen of them.
  app::TFolderModel all(folder), page(folder);
  {
    app::TFolderCheck run(folder, nullptr);
    run.Wait();
    std::vector<app::TFolderRow> taken;
    run.Take(taken);
    std::vector<app::TFolderRow> few(
        taken.begin(),
        taken.begin() + std::min<std::ptrdiff_t>(20, static_cast<std::ptrdiff_t>(taken.size())));
    all.Add(std::move(taken));
    page.Add(std::move(few));
  }
  const double onePage = ScrollCost(page, 200), everyRow = ScrollCost(all, 200);
  std::printf("a held key: %.2f ms a key with %zu rows, %.2f ms with %zu (the key repeat: 33 ms)\n", everyRow,
              all.RowCount(), onePage, page.RowCount());
  if (made) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  return 0;
}

// The main window's flow under Wine: files opened by path, by drop and from the command line; the views
// it passes through; stale and failed analyses; a window closed under a running worker.

#include "app/AccessibleWindow.h"
#include "app/Drop_testutil.h"
#include "app/RavovudeUI.h"
#include "app/RavovudeUI_testseam.h"
#include "identify/Vex.Catalogue.h"
#include "identify/Vex.Identify.h"
#include "overlays/Lum.ToolTip.h"
#include "platform/ScopeExit.h"
#include "platform/win32/Forms_testutil.h"
#include "platform/win32/Handles.h"
#include "platform/win32/SysWin.h"
#include "platform/win32/TextRuns.h"
#include "theme/Lum.ThemeManager.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using app::TForm1;
using plat::test::PumpUntil;
using Bytes = std::vector<std::uint8_t>;
constexpr int AnalysisPauseMs = static_cast<int>(TForm1::AnalysisPauseMs);

const Bytes kPng = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D, 'I', 'H', 'D', 'R'};
const Bytes kJpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x01, 0, 0, 1};
const Bytes kGzip = {0x1F, 0x8B, 0x08, 0x00, 0, 0, 0, 0, 0, 0x03, 1, 2, 3, 4, 5, 6};
const Bytes kExe = {'M', 'Z', 0x90, 0x00, 0x03, 0, 0, 0, 0x04, 0, 0, 0, 0xFF, 0xFF, 0, 0};
const Bytes kText = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\r', '\n'};
// What a server answers for a page it cannot find, saved under the name the link promised.
const Bytes kHtml = [] {
  const std::string page = "<!DOCTYPE html>\n<html><body>404 Not Found</body></html>\n";
  return Bytes(page.begin(), page.end());
}();
const Bytes kRandom = {0x5A, 0x3C, 0x91, 0x07, 0xE2, 0x44, 0x18, 0xB6,
                       0x7D, 0x02, 0xC9, 0x6E, 0x33, 0xA1, 0x58, 0xF0};

// A detector that a test can hold back for one path, and that records what it was asked.
struct TGate {
  std::mutex Lock;
  std::condition_variable Changed;
  std::wstring HeldPath;
  bool Open = false;
  std::vector<std::wstring> Asked;

  std::function<vex::TIdentity(const std::wstring&)> Detector() {
    return [this](const std::wstring& Path) {
      std::unique_lock lock(Lock);
      Asked.push_back(Path);
      Changed.notify_all();
      if (Path == HeldPath) Changed.wait_for(lock, std::chrono::seconds(10), [this] { return Open; });
      lock.unlock();
      return vex::IdentifyFile(Path);
    };
  }
  void Release() {
    std::lock_guard lock(Lock);
    Open = true;
    Changed.notify_all();
  }
  std::size_t AskedCount() {
    std::lock_guard lock(Lock);
    return Asked.size();
  }
  std::vector<std::wstring> AskedPaths() {
    std::lock_guard lock(Lock);
    return Asked;
  }
};

class MainWindow : public ::testing::Test {
protected:
  static void SetUpTestSuite() { plat::Application->Initialize(); }

  void SetUp() override {
    std::random_device rd;
    FDir = fs::temp_directory_path() / ("sigrove-app-" + std::to_string(rd()));
    fs::create_directories(FDir);
    Form.reset(new TForm1(nullptr));
    Form->DoCreate();
    Form->Show();
    PumpUntil([&] { return Form->Showing(); });
  }
  void TearDown() override {
    Form.reset();
    // Workers of failed or dropped analyses may still be finishing.
    plat::test::PumpFor(50);
    std::error_code ignored;
    fs::remove_all(FDir, ignored);
  }

  std::wstring Write(const fs::path& Name, const Bytes& Data) {
    const fs::path p = FDir / Name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(Data.data()), std::streamsize(Data.size()));
    return p.wstring();
  }

  bool Loading() const { return Form->File_Analys->Visible() && Form->File_Loading->Visible(); }
  bool ShowsResult() const { return Form->File_Analys->Visible() && Form->File_Loaded->Visible(); }
  bool ShowsReadError() const { return Form->Drop_Panel->Visible() && Form->Label4->Visible(); }
  // Waits for the analysis to end in a result or a read error.
  bool WaitForEnd() {
    return PumpUntil([&] { return !Form->File_Loading->Visible() || ShowsReadError(); }, 5000);
  }

  fs::path FDir;
  std::unique_ptr<TForm1> Form;
};

TEST_F(MainWindow, StartsInTheDropViewWithItsDesign) {
  EXPECT_TRUE(Form->Drop_Panel->Visible());
  EXPECT_FALSE(Form->File_Analys->Visible());
  EXPECT_FALSE(Form->Label4->Visible());
  EXPECT_EQ(Form->Caption(), L"Sigrove");
  EXPECT_EQ(Form->Label2->Caption(), L"Drop a file here");
  EXPECT_EQ(Form->Label3->Caption(), L"File analysis:");
  EXPECT_EQ(Form->FileType.Get(), vex::TFileType::Unknown);
  if (Form->PixelsPerInch() == 96) {
    // The designed client area lies below the window's own title bar.
    EXPECT_EQ(Form->ClientWidth(), 384);
    EXPECT_EQ(Form->ClientHeight(), 261 + Form->GetTitlebarHeight());
    EXPECT_EQ(Form->Drop_Panel->BoundsRect(),
              plat::TRect(0, Form->GetTitlebarHeight(), 384, 261 + Form->GetTitlebarHeight()));
    EXPECT_EQ(Form->Label1->Top(), 3);
    EXPECT_EQ(Form->Label2->Top(), 127);
  }
  // A fixed-size window that can be minimised but not maximised, registered for drops.
  const LONG style = ::GetWindowLongW(Form->Handle(), GWL_STYLE);
  EXPECT_FALSE(style & WS_THICKFRAME);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_TRUE(::GetWindowLongW(Form->Handle(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
  // Labels take the theme's foreground; the result line keeps its own colours.
  const plat::TColor foreground = lum::ThemeManager->SystemColor->ForeGround();
  EXPECT_EQ(Form->Label2->Font().Color(), foreground);
  EXPECT_EQ(Form->Label7->Font().Color(), foreground);
  EXPECT_EQ(Form->Bit_1->Font().Color(), plat::MakeColor(0xCE, 0x00, 0xCE));
  EXPECT_EQ(Form->Label6->Font().Color(), plat::MakeColor(0x69, 0x04, 0xBB));
}

const vex::TFormat& Row(std::wstring_view ShortName) {
  for (const auto* format : vex::Catalogue())
    if (format->ShortName == ShortName) return *format;
  throw std::logic_error("no such row");
}

// The labels as a person reads them: the name, the extension line, the result line (the signature table's
// answer, "Unknown" for text, an empty file and random bytes) and the precise answer below the description,
// present only where it says more.
TEST_F(MainWindow, OpenFileShowsNameExtensionAndDetectedType) {
  struct Case {
    fs::path Name;
    Bytes Data;
    std::wstring Extension, ExtLabel, Type, Description, Precise;
  };
  const Bytes utf16 = {0xFF, 0xFE, 'h', 0, 'i', 0, '\r', 0, '\n', 0};
  const std::vector<Case> cases = {
      {L"photo.PNG", kJpeg, L"PNG", L"File Type: PNG file", L"jpeg", L"Joint Photographic Experts Group",
       L""},
      {L"README", kText, L"", L"File Type:  file", L"Unknown", L"Unknown",
       L"Identified as: Text document (txt)"},
      {L"archive.tar.gz", kGzip, L"gz", L"File Type: GZ file", L"gzip", L"GZipped Archive", L""},
      {L"a\\setup.exe", kExe, L"exe", L"File Type: EXE file", L"exe", L"Executable",
       L"Identified as: MS-DOS executable (mz)"},
      {L"b\\SETUP.EXE", kExe, L"EXE", L"File Type: EXE file", L"exe", L"Executable",
       L"Identified as: MS-DOS executable (mz)"},
      {L"empty.png",
       {},
       L"png",
       L"File Type: PNG file",
       L"Unknown",
       L"Unknown",
       L"Identified as: Text document (txt)"},
      {L"notes.txt", kText, L"txt", L"File Type: TXT file", L"Unknown", L"Unknown",
       L"Identified as: Text document (txt)"},
      {L"noise.dat", kRandom, L"dat", L"File Type: DAT file", L"Unknown", L"Unknown", L""},
      // What Notepad saves: UTF-16 with its mark, whose first bytes also read as an MPEG frame header.
      {L"unicode.txt", utf16, L"txt", L"File Type: TXT file", L"Unknown", L"Unknown",
       L"Identified as: Text document (txt)"},
      {L"report.docx", vex::FormatSample(Row(L"docx")), L"docx", L"File Type: DOCX file", L"zip",
       L"Zipped Archive", L"Identified as: Word document (docx)"},
      {L"library.dll", vex::FormatSample(Row(L"dll")), L"dll", L"File Type: DLL file", L"exe", L"Executable",
       L"Identified as: Windows dynamic-link library (dll)"},
      // Full Unicode upper-casing, and a name with a dot in its folder only.
      {L"d.ir\\\x0444\x043E\x0442\x043E.\x00F1\x0444", kPng, L"\x00F1\x0444", L"File Type: \x00D1\x0424 file",
       L"png", L"Portable Network Graphic", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name.string());
    const std::wstring path = Write(c.Name, c.Data);
    Form->OpenFile(path);
    // At once: the name, the extension, the loading view.
    EXPECT_EQ(Form->FileName.Get(), path);
    EXPECT_EQ(Form->FileExtension.Get(), c.Extension);
    EXPECT_EQ(Form->File_Name->Caption(), c.Name.filename().wstring());
    EXPECT_EQ(Form->File_Ext->Caption(), c.ExtLabel);
    EXPECT_TRUE(Loading());
    EXPECT_FALSE(Form->Drop_Panel->Visible());
    EXPECT_EQ(Form->Label6->Caption(), L"Unknown");
    EXPECT_EQ(Form->Label7->Caption(), L"Unknown");
    EXPECT_FALSE(Form->Precise_Text->Visible());
    EXPECT_NE(Form->File_Type->Picture().Graphic(), nullptr) << "the shell's icon of the type";
    ASSERT_TRUE(WaitForEnd());
    EXPECT_TRUE(ShowsResult());
    EXPECT_FALSE(Form->File_Loading->Visible());
    EXPECT_EQ(Form->Label6->Caption(), c.Type);
    EXPECT_EQ(Form->Label7->Caption(), c.Description);
    EXPECT_EQ(Form->Precise_Text->Visible(), !c.Precise.empty());
    if (!c.Precise.empty()) {
      EXPECT_EQ(Form->Precise_Text->Caption(), c.Precise);
      // It lies under the description, inside the client area, and the verdict's rows (where shown) under it.
      EXPECT_GE(Form->Precise_Text->Top(), Form->Label7->Top() + Form->Label7->Height() - 1);
      EXPECT_LE(Form->File_Loaded->Top() + Form->File_Loaded->Height(), Form->File_Analys->ClientHeight());
      EXPECT_GE(Form->Verdict_Text->Top(), Form->Precise_Text->Top() + Form->Precise_Text->Height());
    }
  }
}

// OpenFile with a folder or a path that does not exist stores it in FileName and changes nothing on
// screen: the drop view stays, a result stays with its labels, and a result on its way still arrives.
TEST_F(MainWindow, FoldersAndMissingPathsAreStoredAndChangeNothingOnScreen) {
  const std::wstring file = Write(L"x.png", kPng), other = Write(L"y.gz", kGzip);
  const std::wstring folder = FDir.wstring(), gone = (FDir / L"gone.png").wstring();
  for (const std::wstring& path : {folder, gone}) {
    Form->OpenFile(path);
    EXPECT_EQ(Form->FileName.Get(), path);
    EXPECT_TRUE(Form->Drop_Panel->Visible());
    EXPECT_FALSE(Form->File_Analys->Visible());
    EXPECT_FALSE(Form->Read_Error->Visible());
    EXPECT_FALSE(Form->Label4->Visible());
  }
  Form->OpenFile(file);
  ASSERT_TRUE(WaitForEnd());
  const auto labels = [&] {
    return std::vector<std::wstring>{Form->File_Name->Caption(), Form->File_Ext->Caption(),
                                     Form->Label6->Caption(), Form->Label7->Caption()};
  };
  const std::vector<std::wstring> shown = labels();
  EXPECT_EQ(shown[2], L"png");
  for (const std::wstring& path : {folder, gone}) {
    Form->OpenFile(path);
    plat::test::PumpFor(50);
    EXPECT_EQ(Form->FileName.Get(), path);
    EXPECT_TRUE(Form->File_Analys->Visible());
    EXPECT_TRUE(Form->File_Loaded->Visible());
    EXPECT_FALSE(Form->Drop_Panel->Visible());
    EXPECT_EQ(labels(), shown);
    // What the menu and the links act on stays the file on screen.
    EXPECT_EQ(Form->ShownFile(), file);
    EXPECT_EQ(Form->FileExtension.Get(), L"png");
  }
  // A folder arriving while a file is in its pause: that file's result still shows, and is its own.
  Form->OpenFile(other);
  Form->OpenFile(folder);
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(Form->File_Name->Caption(), L"y.gz");
  EXPECT_EQ(Form->Label6->Caption(), L"gzip");
}

TEST_F(MainWindow, OnlyALowerCaseExeShowsItsOwnIcon) {
  wchar_t windows[MAX_PATH];
  ASSERT_NE(::GetWindowsDirectoryW(windows, MAX_PATH), 0u);
  const fs::path notepad = fs::path(windows) / L"notepad.exe";
  fs::create_directories(FDir / L"low");
  fs::create_directories(FDir / L"up");
  fs::copy_file(notepad, FDir / L"low" / L"setup.exe");
  fs::copy_file(notepad, FDir / L"up" / L"SETUP.EXE");

  Form->OpenFile((FDir / L"low" / L"setup.exe").wstring());
  EXPECT_NE(dynamic_cast<plat::TIcon*>(Form->File_Type->Picture().Graphic()), nullptr);
  ASSERT_TRUE(WaitForEnd());
  EXPECT_NE(dynamic_cast<plat::TPngImage*>(Form->File_Type->Picture().Graphic()), nullptr)
      << "the file's own icon replaces the shell's";

  Form->OpenFile((FDir / L"up" / L"SETUP.EXE").wstring());
  ASSERT_TRUE(WaitForEnd());
  EXPECT_NE(dynamic_cast<plat::TIcon*>(Form->File_Type->Picture().Graphic()), nullptr);
  EXPECT_EQ(TForm1::LoadIcon((FDir / L"up" / L"SETUP.EXE").wstring()), nullptr);
}

TEST_F(MainWindow, DropsOpenTheFirstExistingFileInsideTheWindow) {
  const std::wstring a = Write(L"a.png", kPng), b = Write(L"b.gz", kGzip), c = Write(L"c.txt", kText);
  const std::wstring folder = (FDir / L"sub").wstring();
  fs::create_directories(folder);
  const std::wstring missing = (FDir / L"missing.png").wstring();
  const plat::TRect client = Form->ClientRect();
  const POINT inside{client.Width() / 2, client.Height() / 2};
  struct Case {
    const char* What;
    std::vector<std::wstring> Paths;
    POINT At;
    std::wstring Opened; // empty: no file opens
    std::wstring Said;   // what the window says instead, or beside the file
  };
  const std::vector<Case> cases = {
      {"a folder alone", {folder}, inside, L"", L""},
      {"nothing that exists", {missing, folder}, inside, L"", L""},
      {"right of the client area", {a}, POINT{client.Width(), 5}, L"", L""},
      {"above the client area", {a}, POINT{5, -1}, L"", L""},
      {"a folder, then a file", {folder, b}, inside, b, L"1 more file was not opened"},
      {"three files", {c, a, b}, POINT{0, 0}, c, L"2 more files were not opened"},
      {"a file while a result shows", {a}, POINT{client.Width() - 1, client.Height() - 1}, a, L""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.What);
    app::test::TFinishCounter finished; // drop handles are reused once freed: one count per drop
    const std::wstring before = Form->FileName.Get();
    HDROP drop = app::test::MakeDrop(k.Paths, k.At);
    EXPECT_EQ(::SendMessageW(Form->Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0), 0);
    EXPECT_EQ(finished.Finished(drop), 1);
    if (k.Opened.empty()) {
      // Nothing changes on screen: no view, no label, no report.
      EXPECT_EQ(Form->FileName.Get(), before);
      EXPECT_FALSE(Form->Read_Error->Visible());
      EXPECT_EQ(Form->Drop_Panel->Visible(), before.empty());
      continue;
    }
    EXPECT_EQ(Form->FileName.Get(), k.Opened);
    EXPECT_EQ(Form->Intake_Note->Visible(), !k.Said.empty());
    if (!k.Said.empty()) {
      EXPECT_EQ(Form->Intake_Note->Caption(), k.Said);
    }
    EXPECT_TRUE(Loading());
    ASSERT_TRUE(WaitForEnd());
    EXPECT_TRUE(ShowsResult());
  }
}

TEST_F(MainWindow, DropIsFinishedWhenOpeningRaises) {
  const std::wstring a = Write(L"a.png", kPng);
  app::test::TFinishCounter finished;
  // A throwing handler of the label's text stands for any failure inside OpenFile.
  Form->File_Name->OnResize = [](plat::TObject*) { throw plat::Exception(L"broken"); };
  HDROP drop = app::test::MakeDrop({a}, POINT{1, 1});
  plat::TMessage m{WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0, 0};
  bool raised = false;
  try {
    Form->WndProc(m);
  } catch (const plat::Exception&) {
    raised = true;
  }
  Form->File_Name->OnResize = nullptr;
  EXPECT_EQ(finished.Finished(drop), 1);
  if (!raised) GTEST_SKIP() << "the label did not resize for its new text";
}

TEST_F(MainWindow, CloseQueryWithdrawsTheDropRegistration) {
  bool canClose = true;
  Form->FormCloseQuery(Form.get(), canClose);
  EXPECT_TRUE(canClose);
  EXPECT_FALSE(Form->AcceptsDrops());
  EXPECT_FALSE(::GetWindowLongW(Form->Handle(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
}

TEST_F(MainWindow, ASlowEarlierFileNeverOverwritesTheLaterResult) {
  const std::wstring slow = Write(L"slow.png", kJpeg), fast = Write(L"fast.gz", kGzip);
  TGate gate;
  gate.HeldPath = slow;
  app::TForm1Seam::SetDetector(*Form, gate.Detector());
  Form->OpenFile(slow);
  // The first worker is past its pause and reading when the second file comes.
  ASSERT_TRUE(PumpUntil([&] { return gate.AskedCount() == 1; }, 3000));
  Form->OpenFile(fast);
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(Form->Label6->Caption(), L"gzip");
  gate.Release();
  plat::test::PumpFor(400);
  EXPECT_EQ(Form->File_Name->Caption(), L"fast.gz");
  EXPECT_EQ(Form->Label6->Caption(), L"gzip");
  EXPECT_EQ(Form->FileType.Get(), vex::TFileType::GZip);
}

TEST_F(MainWindow, ASecondFileDuringThePauseIsTheOnlyOneRead) {
  const std::wstring first = Write(L"first.png", kPng), second = Write(L"second.jpg", kJpeg);
  TGate gate;
  app::TForm1Seam::SetDetector(*Form, gate.Detector());
  Form->OpenFile(first);
  Form->OpenFile(second);
  ASSERT_TRUE(WaitForEnd());
  plat::test::PumpFor(AnalysisPauseMs + 200);
  // The pausing worker took the second file; no second thread slept beside it.
  EXPECT_EQ(gate.AskedPaths(), (std::vector<std::wstring>{second}));
  EXPECT_EQ(app::TForm1Seam::WorkCounters(*Form)->PeakAlive.load(), 1);
  EXPECT_EQ(Form->Label6->Caption(), L"jpeg");
  EXPECT_EQ(Form->File_Name->Caption(), L"second.jpg");
}

TEST_F(MainWindow, ABurstOfFilesKeepsFewThreadsAndShowsTheLast) {
  std::vector<std::wstring> files;
  for (int i = 0; i < 20; ++i)
    files.push_back(Write(L"burst" + std::to_wstring(i) + L".png", kPng));
  const std::wstring last = Write(L"last.gz", kGzip);
  const auto counters = app::TForm1Seam::WorkCounters(*Form);
  // Files keep coming during pauses and during reads.
  for (int round = 0; round < 10; ++round) {
    for (const std::wstring& f : files) {
      Form->OpenFile(f);
      plat::test::PumpFor(1);
    }
    plat::test::PumpFor(round * 40);
  }
  Form->OpenFile(last);
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(Form->File_Name->Caption(), L"last.gz");
  EXPECT_EQ(Form->Label6->Caption(), L"gzip");
  ASSERT_TRUE(PumpUntil([&] { return counters->Alive == 0; }, 3000));
  // One pausing worker at a time, plus those still reading: never one per file.
  EXPECT_LE(counters->PeakAlive.load(), 8);
  // Workers whose file was replaced handed nothing over.
  EXPECT_EQ(counters->HandOversQueued.load(), counters->HandOversRun.load());
  EXPECT_LE(counters->HandOversRun.load(), 11);
}

// A thousand drops posted in one burst, as a user dragging a stream of files onto the window would send
// them: the window stays served, few threads live, and the last file's result shows. The burst's figures
// (memory, paints, times) are bench/drop_burst_bench_win.cpp's; no time is asserted here.
TEST_F(MainWindow, AThousandDropsInABurstKeepFewThreadsAndShowTheLast) {
  std::vector<std::wstring> files;
  for (int i = 0; i < 50; ++i)
    files.push_back(Write(L"d" + std::to_wstring(i) + L".png", kPng));
  const std::wstring last = Write(L"last.gz", kGzip);
  const HWND wnd = Form->Handle();
  const int threadsBefore = app::test::ThreadsOfThisProcess();
  std::atomic<bool> posted{false};
  std::thread poster([&] {
    for (int i = 0; i < 1000; ++i) {
      const std::wstring& f = i == 999 ? last : files[static_cast<std::size_t>(i) % files.size()];
      ::PostMessageW(wnd, WM_DROPFILES, reinterpret_cast<WPARAM>(app::test::MakeDrop({f}, POINT{2, 2})), 0);
      if (i % 7 == 0) ::Sleep(1);
    }
    posted = true;
  });
  int peakThreads = 0;
  bool shown = false;
  const auto started = std::chrono::steady_clock::now();
  while (!shown && std::chrono::steady_clock::now() - started < std::chrono::seconds(60)) {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    peakThreads = std::max(peakThreads, app::test::ThreadsOfThisProcess());
    shown = posted && Form->File_Name->Caption() == L"last.gz" && !Form->File_Loading->Visible();
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
  }
  poster.join();
  ASSERT_TRUE(shown);
  EXPECT_EQ(Form->Label6->Caption(), L"gzip");
  EXPECT_LT(peakThreads - threadsBefore, 64);
}

TEST_F(MainWindow, AnUnreadableFileShowsWhyAndTheNextFileWorks) {
  const std::wstring held = Write(L"held.png", kPng), gone = Write(L"gone.png", kPng);
  const std::wstring good = Write(L"good.gz", kGzip);

  // Held open by a writer, even one that lets others read (an editor, a logger): the window lets others only
  // read what it reads, so the file is in use; closed again, it is read.
  HANDLE writer = ::CreateFileW(held.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  Form->OpenFile(held);
  ASSERT_TRUE(WaitForEnd());
  EXPECT_TRUE(ShowsReadError());
  EXPECT_NE(Form->Read_Error->Caption().find(L"in use"), std::wstring::npos)
      << plat::WideToUtf8(Form->Read_Error->Caption());
  ::CloseHandle(writer);
  Form->OpenFile(held);
  ASSERT_TRUE(WaitForEnd());
  EXPECT_TRUE(ShowsResult());
  EXPECT_EQ(Form->Label6->Caption(), L"png");

  // Held open by a writer that denies reading.
  writer =
      ::CreateFileW(held.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  Form->OpenFile(held);
  ASSERT_TRUE(WaitForEnd());
  ::CloseHandle(writer);
  EXPECT_TRUE(ShowsReadError());
  EXPECT_FALSE(Form->File_Analys->Visible());
  EXPECT_EQ(Form->Label4->Caption(), L"Oops. That file cannot be read");
  EXPECT_EQ(Form->Read_Error->Caption(), L"\"held.png\"\nIt is in use by another program.");

  // Removed during the pause.
  Form->OpenFile(gone);
  EXPECT_FALSE(Form->Label4->Visible());
  fs::remove(gone);
  ASSERT_TRUE(WaitForEnd());
  EXPECT_TRUE(ShowsReadError());
  EXPECT_EQ(Form->Read_Error->Caption(), L"\"gone.png\"\nIt no longer exists.");

  HDROP drop = app::test::MakeDrop({good}, POINT{2, 2});
  ::SendMessageW(Form->Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
  ASSERT_TRUE(WaitForEnd());
  EXPECT_TRUE(ShowsResult());
  EXPECT_FALSE(Form->Drop_Panel->Visible());
  EXPECT_EQ(Form->Label6->Caption(), L"gzip");
}

// Watches every paint that reaches a window of one top-level window (sent, as UpdateWindow sends it, or
// taken from the queue) and asks Check what it would show at that moment; counts the paints Check refused.
class TPaintWatch {
public:
  TPaintWatch(HWND Root, std::function<bool()> Check) : FRoot(Root), FCheck(std::move(Check)) {
    Current = this;
    FSent = ::SetWindowsHookExW(WH_CALLWNDPROC, &Sent, nullptr, ::GetCurrentThreadId());
    FTaken = ::SetWindowsHookExW(WH_GETMESSAGE, &Taken, nullptr, ::GetCurrentThreadId());
  }
  ~TPaintWatch() {
    ::UnhookWindowsHookEx(FSent);
    ::UnhookWindowsHookEx(FTaken);
    Current = nullptr;
  }
  TPaintWatch(const TPaintWatch&) = delete;
  TPaintWatch& operator=(const TPaintWatch&) = delete;

  bool Hooked() const { return FSent && FTaken; }
  int Paints = 0, Refused = 0;

private:
  void Seen(HWND Wnd, UINT Msg) {
    if (Msg != WM_PAINT || ::GetAncestor(Wnd, GA_ROOT) != FRoot) return;
    ++Paints;
    if (!FCheck()) ++Refused;
  }
  static LRESULT CALLBACK Sent(int Code, WPARAM W, LPARAM L) {
    if (Code == HC_ACTION && Current) {
      const auto* m = reinterpret_cast<const CWPSTRUCT*>(L);
      Current->Seen(m->hwnd, m->message);
    }
    return ::CallNextHookEx(nullptr, Code, W, L);
  }
  static LRESULT CALLBACK Taken(int Code, WPARAM W, LPARAM L) {
    if (Code == HC_ACTION && Current && W == PM_REMOVE) {
      const auto* m = reinterpret_cast<const MSG*>(L);
      Current->Seen(m->hwnd, m->message);
    }
    return ::CallNextHookEx(nullptr, Code, W, L);
  }
  static inline TPaintWatch* Current = nullptr;
  HWND FRoot;
  std::function<bool()> FCheck;
  HHOOK FSent = nullptr, FTaken = nullptr;
};

// Pixels of the result line's three colours (no theme changes them) in the window as the screen shows it.
int ResultLinePixelsOnScreen(TForm1& Form) {
  const plat::TRect b = Form.BoundsRect();
  plat::TBitmap shot(b.Width(), b.Height(), plat::TPixelFormat::pf32bit);
  plat::TWindowDC dc(nullptr);
  ::BitBlt(shot.Canvas().Handle(), 0, 0, b.Width(), b.Height(), dc.Get(), b.Left, b.Top, SRCCOPY);
  int n = 0;
  for (int y = 0; y < shot.Height(); ++y)
    for (int x = 0; x < shot.Width(); ++x) {
      const plat::TColor c = plat::test::PixelOf(shot, x, y);
      n += c == Form.Label6->Font().Color() || c == Form.Bit_2->Font().Color() ||
           c == Form.Bit_1->Font().Color();
    }
  return n;
}

// From the first paint that shows a new file's name, nothing of the previous result shows: not its type
// line, its description, its icon or the read-error view, and no tooltip with the previous name. Each
// case starts from another previous view; the paints are watched as they happen and the screen is read
// back after the first one.
TEST_F(MainWindow, ANewFilesFirstPaintShowsNothingOfThePreviousResult) {
  wchar_t windows[MAX_PATH];
  ASSERT_NE(::GetWindowsDirectoryW(windows, MAX_PATH), 0u);
  fs::create_directories(FDir / L"x");
  fs::copy_file(fs::path(windows) / L"notepad.exe", FDir / L"x" / L"tool.exe");
  const std::wstring exe = (FDir / L"x" / L"tool.exe").wstring();
  const std::wstring longName = Write(std::wstring(150, L'n') + L".png", kPng);
  const std::wstring held = Write(L"held.png", kPng);
  const std::wstring next = Write(L"next.gz", kGzip);
  struct Case {
    const char* What;
    std::wstring Previous;
    bool Hover; // the pointer rests on the cut name, so its tooltip shows
  };
  for (const Case& c :
       {Case{"a result", Write(L"previous.png", kPng), false}, Case{"an exe's own icon", exe, false},
        Case{"a cut name in its tooltip", longName, true}, Case{"a read error", held, false}}) {
    SCOPED_TRACE(c.What);
    // The previous view, painted.
    HANDLE writer = INVALID_HANDLE_VALUE;
    if (c.Previous == held)
      writer = ::CreateFileW(held.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
    Form->OpenFile(c.Previous);
    ASSERT_TRUE(WaitForEnd());
    if (writer != INVALID_HANDLE_VALUE) ::CloseHandle(writer);
    ::RedrawWindow(Form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    plat::test::PumpFor(50);
    if (c.Previous == held) {
      ASSERT_TRUE(ShowsReadError());
    } else {
      ASSERT_TRUE(ShowsResult());
      ASSERT_GT(ResultLinePixelsOnScreen(*Form), 20) << "the previous result is on screen";
    }
    if (c.Hover) {
      plat::Application->HintPause = 50;
      const plat::TPoint at(Form->File_Name->Left() + 10, Form->File_Name->Top() + 5);
      plat::Screen->SetCursorPos(Form->File_Analys->ClientToScreen(at));
      plat::test::SendMouse(Form->File_Analys->Handle(), WM_MOUSEMOVE, at.X, at.Y);
      ASSERT_TRUE(PumpUntil([] {
        auto* hint = plat::Application->HintWindow();
        return hint && hint->Visible();
      }));
    }

    // What any paint of the window may show from the moment the new file is set: the new name with the
    // whole loading view, or (before the name changed) the previous view whole.
    auto consistent = [&] {
      const bool newName = Form->File_Name->Caption() == L"next.gz";
      if (!newName) return !Form->File_Loading->Showing() || !Form->File_Loaded->Showing();
      auto* hint = plat::Application->HintWindow();
      return Form->File_Analys->Showing() && Form->File_Loading->Showing() && !Form->File_Loaded->Showing() &&
             !Form->Drop_Panel->Showing() && !Form->Label4->Visible() && !Form->Read_Error->Visible() &&
             Form->Label6->Caption() == L"Unknown" && Form->Label7->Caption() == L"Unknown" &&
             dynamic_cast<plat::TPngImage*>(Form->File_Type->Picture().Graphic()) == nullptr &&
             !(hint && hint->Visible());
    };
    {
      TPaintWatch watch(Form->Handle(), consistent);
      ASSERT_TRUE(watch.Hooked());
      Form->OpenFile(next);
      EXPECT_TRUE(consistent()) << "the state the next paint shows";
      // The paint the change asked for, and nothing else: then the screen.
      ::RedrawWindow(Form->Handle(), nullptr, nullptr, RDW_ALLCHILDREN | RDW_UPDATENOW);
      EXPECT_GT(watch.Paints, 0);
      EXPECT_EQ(watch.Refused, 0) << "a paint showed a mix of the previous view and the new name";
      // WORKAROUND(wine): Wine hands the frame's copy to the X server, which shows it a moment later; well
      // before the worker's pause ends, so what shows then is still the new file's loading view. The flush
      // and the pump can go where the copy is on the screen when the paint returns.
      ::GdiFlush();
      plat::test::PumpFor(30);
      EXPECT_EQ(ResultLinePixelsOnScreen(*Form), 0) << "the previous type line is still on screen";
    }
    ASSERT_TRUE(WaitForEnd());
    if (c.Hover) ::SendMessageW(Form->File_Analys->Handle(), WM_MOUSELEAVE, 0, 0);
  }
}

// The window's pixels as its frames show them (its own DC: what the next screen update copies).
struct TWindowPixels {
  int W = 0, H = 0;
  std::vector<plat::TColor> P;
  plat::TColor At(int X, int Y) const { return P[static_cast<size_t>(Y * W + X)]; }
  // The pixels of a rectangle in window coordinates, row by row.
  std::vector<plat::TColor> Part(const plat::TRect& R) const {
    std::vector<plat::TColor> Out;
    for (int Y = R.Top; Y < R.Bottom; ++Y)
      for (int X = R.Left; X < R.Right; ++X)
        Out.push_back(At(X, Y));
    return Out;
  }
  bool operator==(const TWindowPixels& O) const { return W == O.W && H == O.H && P == O.P; }
};

TWindowPixels ReadWindow(HWND Wnd) {
  RECT r;
  ::GetClientRect(Wnd, &r);
  TWindowPixels Px;
  Px.W = r.right;
  Px.H = r.bottom;
  plat::TBitmap shot(Px.W, Px.H, plat::TPixelFormat::pf32bit);
  HDC dc = ::GetDCEx(Wnd, nullptr, DCX_CACHE);
  ::BitBlt(shot.Canvas().Handle(), 0, 0, Px.W, Px.H, dc, 0, 0, SRCCOPY);
  ::ReleaseDC(Wnd, dc);
  ::GdiFlush();
  Px.P.reserve(static_cast<size_t>(Px.W * Px.H));
  for (int Y = 0; Y < Px.H; ++Y)
    for (int X = 0; X < Px.W; ++X)
      Px.P.push_back(plat::test::PixelOf(shot, X, Y) & 0xFFFFFF);
  return Px;
}

// Pixels far from the body's colour (text, icons, lines) below the title bar.
int InkPixels(const TWindowPixels& Px) {
  const plat::TColor Body = Px.At(Px.W - 12, Px.H - 12);
  auto Lum = [](plat::TColor C) {
    return (int(C & 0xFF) * 299 + int((C >> 8) & 0xFF) * 587 + int(C >> 16) * 114) / 1000;
  };
  int N = 0;
  for (int Y = 34; Y < Px.H - 4; ++Y)
    for (int X = 4; X < Px.W - 4; ++X)
      N += std::abs(Lum(Px.At(X, Y)) - Lum(Body)) > 100;
  return N;
}

// Reads the window after every message of its thread that changed it: each such state is a frame the
// screen may show.
class TFrameWatch {
public:
  TFrameWatch(HWND Root, std::function<void(const TWindowPixels&)> Seen)
      : FRoot(Root), FSeen(std::move(Seen)) {
    Current = this;
    FHook = ::SetWindowsHookExW(WH_GETMESSAGE, &Taken, nullptr, ::GetCurrentThreadId());
  }
  ~TFrameWatch() {
    ::UnhookWindowsHookEx(FHook);
    Current = nullptr;
  }
  TFrameWatch(const TFrameWatch&) = delete;
  TFrameWatch& operator=(const TFrameWatch&) = delete;
  bool Hooked() const { return FHook != nullptr; }
  // Reads the window now (after a change made outside the message loop).
  void Look() {
    TWindowPixels Px = ReadWindow(FRoot);
    if (Px == FLast) return;
    FLast = std::move(Px);
    ++Frames;
    FSeen(FLast);
  }
  int Frames = 0;

private:
  static LRESULT CALLBACK Taken(int Code, WPARAM W, LPARAM L) {
    if (Code == HC_ACTION && Current && W == PM_REMOVE) Current->Look();
    return ::CallNextHookEx(nullptr, Code, W, L);
  }
  static inline TFrameWatch* Current = nullptr;
  HWND FRoot;
  std::function<void(const TWindowPixels&)> FSeen;
  HHOOK FHook = nullptr;
  TWindowPixels FLast;
};

// Ten drops of two files, one after another: no frame shows one file's name beside the other's result,
// and each result at rest shows all its labels, as the same file's result did before.
// Through a light to dark change the name stays readable in every frame of the fade: its glyphs never
// melt into the background half way (the old text goes, the new comes, on the background as it fades).
TEST_F(MainWindow, ThroughAThemeFadeTheTextStaysApartFromTheBackground) {
  Form->OpenFile(Write(L"photo.png", kPng));
  ASSERT_TRUE(WaitForEnd());
  plat::test::PumpFor(200);
  const lum::FXDarkSetting before = lum::ThemeManager->DarkThemeMode();
  const plat::TScopeExit restore([&]() noexcept { lum::ThemeManager->SetDarkThemeMode(before); });
  const plat::TPoint origin = Form->ScreenToClient(Form->File_Name->ClientToScreen(plat::TPoint(0, 0)));
  const plat::TRect name(origin.X, origin.Y, origin.X + Form->File_Name->Width(),
                         origin.Y + Form->File_Name->Height());
  const auto lightness = [](plat::TColor C) {
    return (int(C & 0xFF) * 299 + int((C >> 8) & 0xFF) * 587 + int((C >> 16) & 0xFF) * 114) / 1000;
  };
  // The name's pixels well apart from the body's colour of the same frame.
  const auto ink = [&](const TWindowPixels& Px) {
    const int body = lightness(Px.At(Px.W - 6, Px.H - 6));
    int n = 0;
    for (const plat::TColor c : Px.Part(name))
      n += std::abs(lightness(c) - body) > 60;
    return n;
  };
  for (const lum::FXDarkSetting mode : {lum::FXDarkSetting::ForceDark, lum::FXDarkSetting::ForceLight}) {
    ::UpdateWindow(Form->Handle());
    const int settled = ink(ReadWindow(Form->Handle()));
    ASSERT_GT(settled, 100);
    lum::ThemeManager->SetDarkThemeMode(mode);
    int frames = 0, least = settled;
    PumpUntil(
        [&] {
          ::UpdateWindow(Form->Handle());
          least = std::min(least, ink(ReadWindow(Form->Handle())));
          ++frames;
          return Form->FadeColor() == Form->DestColor();
        },
        3000);
    plat::test::PumpFor(100);
    ::UpdateWindow(Form->Handle());
    EXPECT_GT(least, ink(ReadWindow(Form->Handle())) / 2) << frames << " frames read";
  }
}

TEST_F(MainWindow, DropsOfTwoFilesNeverShowAFrameOfBothAndRestWithAllTheirLabels) {
  const std::wstring png = Write(L"picture.png", kPng);
  const std::wstring gz = Write(L"archive-file.gz", kGzip);
  const int Title = Form->CustomTitleBar().Height();
  // The name line, and the result line with the description, in window coordinates.
  const plat::TRect NameArea(113, Title + 32, 380, Title + 62);
  const plat::TRect ResultArea(40, Title + 146, 380, Title + 214);
  struct TRest {
    std::vector<plat::TColor> Name, Result;
    int Ink = 0;
  };
  auto restOf = [&](const std::wstring& File) {
    Form->OpenFile(File);
    EXPECT_TRUE(WaitForEnd());
    EXPECT_TRUE(ShowsResult());
    plat::test::PumpFor(150);
    const TWindowPixels Px = ReadWindow(Form->Handle());
    return TRest{Px.Part(NameArea), Px.Part(ResultArea), InkPixels(Px)};
  };
  const TRest Png = restOf(png), Gz = restOf(gz);
  ASSERT_NE(Png.Name, Gz.Name);
  ASSERT_NE(Png.Result, Gz.Result);
  ASSERT_GT(Png.Ink, 500);

  int Mixed = 0, Bare = 0;
  TFrameWatch watch(Form->Handle(), [&](const TWindowPixels& Px) {
    const auto Name = Px.Part(NameArea), Result = Px.Part(ResultArea);
    if ((Name == Png.Name && Result == Gz.Result) || (Name == Gz.Name && Result == Png.Result)) ++Mixed;
  });
  ASSERT_TRUE(watch.Hooked());
  for (int I = 0; I < 10; ++I) {
    const bool IsPng = I % 2 == 0;
    HDROP drop = app::test::MakeDrop({IsPng ? png : gz}, POINT{60, 80});
    ::SendMessageW(Form->Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
    watch.Look();
    ASSERT_TRUE(WaitForEnd());
    plat::test::PumpFor(150);
    const TWindowPixels Px = ReadWindow(Form->Handle());
    const TRest& Want = IsPng ? Png : Gz;
    // At rest the frame is the file's whole result, every label in it.
    if (Px.Part(NameArea) != Want.Name || Px.Part(ResultArea) != Want.Result || InkPixels(Px) != Want.Ink)
      ++Bare;
  }
  EXPECT_GT(watch.Frames, 20);
  EXPECT_EQ(Mixed, 0) << "frames showed one file's name beside the other's result";
  EXPECT_EQ(Bare, 0) << "results at rest did not show as the same file's result did";
}

// Names the system keeps for its devices, and things that are neither file nor folder, say what they are,
// from a full path as from the command line (where the system would make "CON.png" the bare device "CON").
TEST_F(MainWindow, DeviceNamesAndSpecialFilesSayWhatTheyAre) {
  const auto rawPath = [&](const wchar_t* Name) { return L"\\\\?\\" + (FDir / Name).wstring(); };
  const plat::TScopeExit removeThem([&]() noexcept {
    // By the \\?\ form too: by their plain names the system would go to its devices.
    for (const wchar_t* name : {L"CON.png", L"aux.png", L"COM1.png", L"nul.jpg.png"})
      ::DeleteFileW(rawPath(name).c_str());
  });
  for (const wchar_t* name : {L"CON.png", L"aux.png", L"COM1.png", L"nul.jpg.png"}) {
    SCOPED_TRACE(plat::WideToUtf8(name));
    // Made through the \\?\ form, which the system takes as it is, as another system's files come.
    const std::wstring path = (FDir / name).wstring();
    const HANDLE made =
        ::CreateFileW(rawPath(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(made, INVALID_HANDLE_VALUE);
    ::CloseHandle(made);
    const std::wstring said = std::wstring(L"\"") + name + L"\"\n" + app::DeviceNameText;
    Form->OpenFile(path);
    EXPECT_TRUE(ShowsReadError());
    EXPECT_EQ(Form->Read_Error->Caption(), said);
    Form->OpenFile(Write(L"ok.png", kPng));
    ASSERT_TRUE(WaitForEnd());
    wchar_t before[MAX_PATH];
    ::GetCurrentDirectoryW(MAX_PATH, before);
    ::SetCurrentDirectoryW(FDir.wstring().c_str());
    Form->OpenFirstExisting({name});
    ::SetCurrentDirectoryW(before);
    EXPECT_TRUE(ShowsReadError());
    EXPECT_EQ(Form->Read_Error->Caption(), said);
  }
  Form->OpenFirstExisting({L"NUL"});
  EXPECT_EQ(Form->Read_Error->Caption(), std::wstring(L"\"NUL\"\n") + app::DeviceNameText);
  // A pipe is there, but it is no file.
  const std::wstring pipe = L"\\\\.\\pipe\\sigrove-test-" + std::to_wstring(::GetCurrentProcessId());
  const HANDLE server =
      ::CreateNamedPipeW(pipe.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE, 4, 0, 0, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  Form->OpenFile(pipe);
  ::CloseHandle(server);
  EXPECT_EQ(Form->Read_Error->Caption(),
            L"\"sigrove-test-" + std::to_wstring(::GetCurrentProcessId()) + L"\"\n" + app::NotRegularText);
}

TEST_F(MainWindow, AWindowClosedDuringAnalysisIsNeverTouched) {
  const std::wstring file = Write(L"slow.png", kPng);
  TGate gate;
  gate.HeldPath = file;
  app::TForm1Seam::SetDetector(*Form, gate.Detector());
  Form->OpenFile(file);
  ASSERT_TRUE(PumpUntil([&] { return gate.AskedCount() == 1; }, 3000));
  const auto counters = app::TForm1Seam::WorkCounters(*Form);
  Form.reset();
  gate.Release();
  // The worker ends without its result ever reaching the window.
  ASSERT_TRUE(PumpUntil([&] { return counters->Alive == 0; }, 3000));
  plat::test::PumpFor(100);
  EXPECT_EQ(counters->HandOversRun.load(), 0);
}

TEST_F(MainWindow, CtrlOOpensTheDialogFromTheResultView) {
  Form->OpenFile(Write(L"k.png", kPng));
  ASSERT_TRUE(WaitForEnd());
  // Cancels the open dialog once it shows; answers whether one did.
  std::atomic<bool> dialogShown{false};
  std::thread closer([&] {
    const DWORD self = ::GetCurrentProcessId();
    for (int i = 0; i < 500 && !dialogShown; ++i) {
      ::Sleep(10);
      for (HWND w = ::FindWindowW(L"#32770", nullptr); w;
           w = ::FindWindowExW(nullptr, w, L"#32770", nullptr)) {
        DWORD pid = 0;
        ::GetWindowThreadProcessId(w, &pid);
        if (pid == self && ::IsWindowVisible(w)) {
          dialogShown = true;
          ::PostMessageW(w, WM_COMMAND, IDCANCEL, 0);
          break;
        }
      }
    }
  });
  BYTE keys[256], ctrl[256];
  ::GetKeyboardState(keys);
  std::copy(std::begin(keys), std::end(keys), std::begin(ctrl));
  ctrl[VK_CONTROL] = ctrl[VK_LCONTROL] = 0x80;
  ::SetKeyboardState(ctrl);
  ::SendMessageW(Form->Handle(), WM_KEYDOWN, 'O', 0);
  ::SetKeyboardState(keys);
  closer.join();
  EXPECT_TRUE(dialogShown);
  EXPECT_TRUE(ShowsResult()) << "a cancelled dialog changes nothing";
  EXPECT_EQ(Form->File_Name->Caption(), L"k.png");
}

TEST_F(MainWindow, CommandLineOpensTheFirstExistingPath) {
  const std::wstring file = Write(L"cmd.gz", kGzip);
  wchar_t saved[MAX_PATH];
  ::GetCurrentDirectoryW(MAX_PATH, saved);
  ::SetCurrentDirectoryW(FDir.c_str());
  Form->OpenFirstExisting({L"", L"nothing-here.png", L".", L"cmd.gz"});
  ::SetCurrentDirectoryW(saved);
  EXPECT_EQ(Form->FileName.Get(), file) << "a relative path becomes a full one";
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(Form->Label6->Caption(), L"gzip");
}

// Where a label's text may end: the result panel's right edge.
int RoomRight(const plat::TLabel& Label, const TForm1& Form) {
  return Label.Left() + Form.TextRoom(Label);
}

TEST_F(MainWindow, ALongNameIsCutInItsMiddleKeepingItsExtensionAndItsHintHoldsTheWholeName) {
  const std::wstring name = L"final document with a long name" + std::wstring(165, L'n') + L".gif";
  ASSERT_EQ(name.size(), 200u);
  Form->OpenFile(Write(name, kPng));
  const std::wstring shown = Form->File_Name->Caption();
  ASSERT_FALSE(shown.empty());
  const std::size_t ellipsis = shown.find(wchar_t(0x2026));
  ASSERT_NE(ellipsis, std::wstring::npos) << "cut";
  EXPECT_TRUE(shown.starts_with(L"final docu")) << "the name's own beginning";
  EXPECT_TRUE(shown.ends_with(L"nnn.gif")) << "its end and its extension";
  EXPECT_LE(Form->File_Name->Left() + Form->File_Name->Width(), RoomRight(*Form->File_Name, *Form));
  EXPECT_GT(Form->File_Name->Left() + Form->File_Name->Width(), RoomRight(*Form->File_Name, *Form) - 40)
      << "the room is used";
  EXPECT_EQ(Form->File_Name->Hint(), name);
  EXPECT_TRUE(Form->File_Name->ShowHint());
  // A long extension cuts the type line (a description) at its end.
  const std::wstring ext = std::wstring(60, L'x');
  Form->OpenFile(Write(L"a." + ext, kPng));
  EXPECT_EQ(Form->File_Ext->Caption().back(), wchar_t(0x2026));
  EXPECT_EQ(Form->File_Ext->Hint(), L"File Type: " + std::wstring(60, L'X') + L" file");
  EXPECT_LE(Form->File_Ext->Left() + Form->File_Ext->Width(), RoomRight(*Form->File_Ext, *Form));
  // A short name shows whole, without a hint.
  Form->OpenFile(Write(L"short.png", kPng));
  EXPECT_EQ(Form->File_Name->Caption(), L"short.png");
  EXPECT_FALSE(Form->File_Name->ShowHint());
  ASSERT_TRUE(WaitForEnd());
}

// A folder after a read error changes nothing: the error, its cut name's hint and its "cannot be read"
// line stay, also through a new scale.
TEST_F(MainWindow, AFolderAfterAReadErrorLeavesItThroughANewScale) {
  const std::wstring held = Write(std::wstring(150, L'm') + L".png", kPng);
  HANDLE writer =
      ::CreateFileW(held.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  Form->OpenFile(held);
  ASSERT_TRUE(WaitForEnd());
  ::CloseHandle(writer);
  ASSERT_TRUE(ShowsReadError());
  ASSERT_TRUE(Form->Read_Error->ShowHint()) << "the long name is cut";
  const std::wstring said = Form->Read_Error->Caption();
  Form->OpenFile(FDir.wstring());
  EXPECT_EQ(Form->Read_Error->Caption(), said);
  EXPECT_TRUE(Form->Read_Error->ShowHint());
  const plat::TRect window = Form->BoundsRect();
  RECT same{window.Left, window.Top, window.Right, window.Bottom};
  const int dpi = Form->PixelsPerInch();
  ::SendMessageW(Form->Handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&same));
  EXPECT_EQ(Form->Read_Error->Caption(), said);
  EXPECT_TRUE(Form->Label4->Visible());
  EXPECT_TRUE(Form->Read_Error->ShowHint());
}

// A file of a 200-character name held open: the reason shows whole on its own line, and only the name
// is cut (keeping its extension); the error's label is tall enough for every line of it.
TEST_F(MainWindow, AReadErrorShowsItsReasonWholeWhateverTheNamesLength) {
  const std::wstring name = std::wstring(100, L'h') + L" " + std::wstring(95, L'k') + L".png";
  ASSERT_EQ(name.size(), 200u);
  const std::wstring held = Write(name, kPng);
  HANDLE writer =
      ::CreateFileW(held.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  Form->OpenFile(held);
  ASSERT_TRUE(WaitForEnd());
  ::CloseHandle(writer);
  ASSERT_TRUE(ShowsReadError());
  const std::wstring caption = Form->Read_Error->Caption();
  const std::size_t newline = caption.find(L'\n');
  ASSERT_NE(newline, std::wstring::npos);
  EXPECT_EQ(caption.substr(newline + 1), L"It is in use by another program.");
  const std::wstring nameLine = caption.substr(0, newline);
  EXPECT_TRUE(nameLine.starts_with(L"\"hhhh"));
  EXPECT_TRUE(nameLine.ends_with(L"kk.png\""));
  EXPECT_NE(nameLine.find(wchar_t(0x2026)), std::wstring::npos);
  EXPECT_EQ(Form->Read_Error->Hint(), name);
  EXPECT_TRUE(Form->Read_Error->ShowHint());
  // Two lines, both inside the label: the name's line is not wrapped, and the reason is not clipped.
  const plat::TRect needed = Form->Read_Error->MeasureText(Form->Read_Error->Width());
  EXPECT_LE(needed.Height(), Form->Read_Error->Height());
  plat::THMemoryDC dc(::CreateCompatibleDC(nullptr));
  plat::TSelectObject font(dc.Get(), Form->Read_Error->Font().Handle());
  RECT one{0, 0, 0, 0};
  ::DrawTextW(dc.Get(), L"x", 1, &one, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(needed.Height(), 2 * (one.bottom - one.top)) << "the cut name fits one line";
  EXPECT_LE(Form->Read_Error->Top() + Form->Read_Error->Height(), Form->Drop_Panel->ClientHeight());
}

// The window moved to monitors of four scales (as Windows tells a per-monitor aware window): its client
// area, its panels and its labels scale from the design, the text rectangles reach the content column's
// right edge, and a description that has room is never cut.
TEST_F(MainWindow, AtEveryScaleTheLayoutScalesAndTextUsesItsRoom) {
  const std::wstring name = std::wstring(120, L'j') + L".jpg";
  Form->OpenFile(Write(name, kJpeg));
  ASSERT_TRUE(WaitForEnd());
  const std::wstring description = vex::FileTypeToDescription(vex::TFileType::JPEG);
  ASSERT_EQ(description, L"Joint Photographic Experts Group");
  for (const int dpi : {120, 144, 192, 96, 144, 96}) {
    const plat::TRect window = Form->BoundsRect();
    RECT suggested{window.Left, window.Top,
                   window.Left + plat::ScaleValue(window.Width(), dpi, Form->PixelsPerInch()),
                   window.Top + plat::ScaleValue(window.Height(), dpi, Form->PixelsPerInch())};
    ::SendMessageW(Form->Handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    const auto scaled = [dpi](int v) { return plat::ScaleValue(v, dpi, 96); };
    SCOPED_TRACE(testing::Message() << dpi << " DPI");
    EXPECT_EQ(Form->PixelsPerInch(), dpi);
    EXPECT_NEAR(Form->ClientWidth(), scaled(384), 1);
    EXPECT_NEAR(Form->File_Analys->Height(), scaled(261), 1);
    // Every place and size from the design, not from the last scale: no drift over moves.
    EXPECT_EQ(Form->File_Loaded->BoundsRect(),
              plat::TRect(scaled(40), scaled(146), scaled(40) + scaled(341), scaled(146) + scaled(115)));
    // The description a designed gap after its caption's width, whatever the scale does to that width.
    EXPECT_EQ(Form->Label7->Left(), Form->Label5->Left() + Form->Label5->Width() + scaled(6));
    EXPECT_EQ(Form->File_Name->Left(), scaled(113));
    EXPECT_EQ(Form->File_Name->Font().Height(), scaled(-21));
    RECT r{0, 0, 0, 0};
    {
      plat::THMemoryDC dc(::CreateCompatibleDC(nullptr));
      plat::TSelectObject font(dc.Get(), Form->Label7->Font().Handle());
      ::DrawTextW(dc.Get(), description.c_str(), static_cast<int>(description.size()), &r,
                  DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    }
    EXPECT_EQ(Form->Label7->Caption(), description)
        << "the description has room: it is " << r.right << " px wide, its room "
        << Form->TextRoom(*Form->Label7) << " px";
    EXPECT_FALSE(Form->Label7->ShowHint() && Form->Label7->Hint() == description);
    EXPECT_LE(Form->Label7->Left() + Form->Label7->Width(), RoomRight(*Form->Label7, *Form));
    EXPECT_EQ(RoomRight(*Form->Label7, *Form), Form->File_Loaded->ClientWidth());
    // The cut name fills its room to within a few characters and stays inside the window.
    const int nameRight = Form->File_Name->Left() + Form->File_Name->Width();
    EXPECT_LE(nameRight, RoomRight(*Form->File_Name, *Form));
    EXPECT_GT(nameRight, RoomRight(*Form->File_Name, *Form) - scaled(40));
    EXPECT_LT(RoomRight(*Form->File_Name, *Form), Form->File_Analys->ClientWidth());
    EXPECT_TRUE(Form->File_Name->Caption().ends_with(L"j.jpg"));
  }
}

// The pixels of Text drawn on one line in Font, black on white.
std::vector<plat::TColor> TextPixels(const plat::TFont& Font, const std::wstring& Text, int W, int H) {
  plat::TBitmap bitmap(W, H, plat::TPixelFormat::pf32bit);
  plat::TCanvas& c = bitmap.Canvas();
  c.Brush().SetColor(plat::clWhite);
  c.FillRect(plat::TRect(0, 0, W, H));
  c.Brush().SetStyle(plat::TBrushStyle::bsClear);
  c.Font().Assign(Font);
  c.Font().SetColor(plat::clBlack);
  plat::TRect r(0, 0, W, H);
  c.DrawText(Text, r, DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER);
  std::vector<plat::TColor> pixels;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      pixels.push_back(plat::test::PixelOf(bitmap, x, y));
  return pixels;
}

// Names in other scripts (Hebrew, emoji, CJK, Arabic) are drawn with glyphs, from the fallback faces: the
// name as the window shows it, drawn in its label's font, differs from the same name with each of its
// non-Latin characters replaced by one that no font holds (which every font draws as its missing-glyph box).
TEST_F(MainWindow, NamesInOtherScriptsAreDrawnWithGlyphsNotBoxes) {
  // An emoji, a party popper and a thumbs-up with its skin tone, as Windows strings hold them.
  const std::wstring emoji = L"\xD83D\xDE00 party \xD83C\xDF89 \xD83D\xDC4D\xD83C\xDFFD.png";
  for (const std::wstring& name :
       {std::wstring(L"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD.txt"), emoji,
        std::wstring(L"\u5E74\u5EA6\u5831\u544A \u6771\u4EAC.jpg"),
        std::wstring(L"\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645.txt")}) {
    Form->OpenFile(Write(name, kText));
    ASSERT_TRUE(WaitForEnd());
    const std::wstring shown = Form->File_Name->Caption();
    ASSERT_EQ(shown, name) << "short enough to show whole";
    std::wstring boxes = shown;
    for (wchar_t& ch : boxes)
      if (ch > 0x7F && ch != 0x2026) ch = 0x0378; // unassigned: no font has it
    const int w = Form->File_Name->Width() + 20, h = Form->File_Name->Height();
    const auto drawn = TextPixels(Form->File_Name->Font(), shown, w, h);
    const auto missing = TextPixels(Form->File_Name->Font(), boxes, w, h);
    int differing = 0;
    for (std::size_t i = 0; i < drawn.size(); ++i)
      differing += drawn[i] != missing[i];
    EXPECT_GT(differing, 50) << "drawn as missing-glyph boxes";
    // Each character outside Latin on its own: not its font's box either.
    const auto box = TextPixels(Form->File_Name->Font(), std::wstring(1, wchar_t(0x0378)), 40, h);
    const std::vector<std::size_t> clusters = plat::GraphemeBounds(shown);
    for (std::size_t i = 0; i + 1 < clusters.size(); ++i) {
      const std::wstring cluster = shown.substr(clusters[i], clusters[i + 1] - clusters[i]);
      if (cluster[0] < 0x80) continue;
      EXPECT_NE(TextPixels(Form->File_Name->Font(), cluster, 40, h), box)
          << "U+" << std::hex << int(cluster[0]);
    }
  }
  ASSERT_TRUE(WaitForEnd());
}

// The link draws its text as the labels do: a name in Arabic with an emoji, shaped and in its order, from
// the fallback faces, not reversed letters and boxes. Its ink on screen is where the labels' text path puts
// it for the same caption in the same font.
TEST_F(MainWindow, TheLinkDrawsOtherScriptsAsTheLabelsDo) {
  const std::wstring stem = L"\u0635\u0648\u0631\u0629 \xD83D\xDE00";
  Form->OpenFile(Write(stem + L".png", kJpeg));
  ASSERT_TRUE(WaitForEnd());
  app::TLinkButton& link = *Form->Verdict_Action;
  ASSERT_EQ(link.Caption(), L"Rename to " + stem + L".jpg");
  plat::test::PumpFor(200);
  const TWindowPixels shown = ReadWindow(link.Handle());
  const plat::TColor back = shown.At(shown.W - 1, 0);
  plat::TBitmap bitmap(shown.W, shown.H, plat::TPixelFormat::pf32bit);
  plat::TCanvas& c = bitmap.Canvas();
  c.Brush().SetColor(plat::clWhite);
  c.FillRect(plat::TRect(0, 0, shown.W, shown.H));
  c.Brush().SetStyle(plat::TBrushStyle::bsClear);
  c.Font().Assign(link.TextFont());
  c.Font().SetColor(plat::clBlack);
  plat::TRect r(link.Padding(), 0, shown.W - link.Padding(), shown.H);
  c.DrawText(link.Caption(), r, DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER);
  int ink = 0, differing = 0;
  for (int y = 0; y < shown.H; ++y)
    for (int x = 0; x < shown.W; ++x) {
      const bool drawn = shown.At(x, y) != back;
      const bool expected = (plat::test::PixelOf(bitmap, x, y) & 0xFFFFFF) != 0xFFFFFF;
      ink += expected;
      differing += drawn != expected;
    }
  ASSERT_GT(ink, 100);
  EXPECT_LT(differing, ink / 10) << "ink where the labels' text path puts none, or none where it does";
}

// The caption buttons name themselves in the theme's tooltip, each its own as the pointer moves along.
TEST_F(MainWindow, CaptionButtonsShowTheirNamesInTooltips) {
  lum::UseThemedTooltips();
  Form->UpdateTheme(false);
  plat::Application->HintPause = 50;
  plat::TTitleBarPanel& bar = *Form->CustomTitleBar().Control();
  using TButton = plat::TTitleBarPanel::TButton;
  for (const auto& [button, name] :
       {std::pair{TButton::Minimize, L"Minimize"}, std::pair{TButton::Close, L"Close"}}) {
    const plat::TRect r = bar.ButtonRect(button);
    const plat::TPoint at(r.Left + r.Width() / 2, r.Top + r.Height() / 2);
    // The pointer moved there by the system, as a hand moves it.
    const plat::TPoint screen = bar.ClientToScreen(at);
    ::SetCursorPos(screen.X - 1, screen.Y);
    INPUT move{};
    move.type = INPUT_MOUSE;
    move.mi.dx = 1;
    move.mi.dwFlags = MOUSEEVENTF_MOVE;
    ::SendInput(1, &move, sizeof(INPUT));
    ASSERT_TRUE(PumpUntil([&] {
      auto* hint = plat::Application->HintWindow();
      return hint && hint->Visible() && hint->Caption() == name;
    })) << plat::WideToUtf8(name);
    EXPECT_TRUE(dynamic_cast<lum::FXCustomTooltip*>(plat::Application->HintWindow()) != nullptr);
  }
  plat::Screen->SetCursorPos(plat::TPoint(0, 0));
  ::SendMessageW(bar.Handle(), WM_MOUSELEAVE, 0, 0);
  EXPECT_TRUE(PumpUntil([] { return !plat::Application->HintWindow()->Visible(); }));
}

TEST_F(MainWindow, RestingOnACutNameShowsItWholeInTheThemesTooltip) {
  lum::UseThemedTooltips(); // as the program's entry does
  Form->UpdateTheme(false);
  plat::Application->HintPause = 50;
  const std::wstring name = std::wstring(150, L'n') + L" (copy).png";
  Form->OpenFile(Write(name, kPng));
  ASSERT_TRUE(Form->File_Name->ShowHint());
  // The pointer itself rests on the name: the system tells a window the mouse left when it is not there.
  const plat::TRect label = Form->File_Name->BoundsRect();
  const plat::TPoint at(label.Left + 10, label.Top + 5);
  plat::Screen->SetCursorPos(Form->File_Analys->ClientToScreen(at));
  plat::test::SendMouse(Form->File_Analys->Handle(), WM_MOUSEMOVE, at.X, at.Y);
  ASSERT_TRUE(PumpUntil([] {
    auto* hint = plat::Application->HintWindow();
    return hint && hint->Visible();
  }));
  auto* hint = plat::Application->HintWindow();
  EXPECT_EQ(hint->Caption(), name);
  const bool themed = lum::ThemeManager->DarkTheme() ? dynamic_cast<lum::FXDarkTooltip*>(hint) != nullptr
                                                     : dynamic_cast<lum::FXLightTooltip*>(hint) != nullptr;
  EXPECT_TRUE(themed) << "the tooltip of the theme's mode";
  // The whole name, within the screen.
  const plat::TRect work = plat::Screen->MonitorFromWindow(hint->Handle()).WorkareaRect;
  EXPECT_GE(hint->Left(), work.Left);
  EXPECT_LE(hint->Left() + hint->Width(), work.Right);
  ::SendMessageW(Form->File_Analys->Handle(), WM_MOUSELEAVE, 0, 0);
  ASSERT_TRUE(WaitForEnd());
}

TEST_F(MainWindow, EveryDescriptionFitsItsLineOrShowsWholeInTheHint) {
  Form->OpenFile(Write(L"d.png", kPng));
  ASSERT_TRUE(WaitForEnd());
  for (int t = static_cast<int>(vex::TFileType::BMP); t <= static_cast<int>(vex::TFileType::CHM); ++t) {
    const auto type = static_cast<vex::TFileType>(t);
    const std::wstring description = vex::FileTypeToDescription(type);
    Form->FileType.Set(type);
    vex::TIdentity identity; // no evidence: the hint is the description's alone
    identity.FileType = type;
    identity.Format = &vex::FormatOfFileType(type);
    Form->Identity.Set(identity);
    Form->FileLoaded();
    const std::wstring shown = Form->Label7->Caption();
    EXPECT_LE(Form->Label7->Left() + Form->Label7->Width(), RoomRight(*Form->Label7, *Form)) << description;
    if (shown == description) {
      EXPECT_FALSE(Form->Label7->ShowHint()) << description;
    } else {
      EXPECT_EQ(shown.back(), wchar_t(0x2026)) << description;
      EXPECT_EQ(Form->Label7->Hint(), description);
      EXPECT_TRUE(Form->Label7->ShowHint());
    }
    EXPECT_EQ(Form->Label6->Caption(), vex::FileTypeToString(type));
  }
}

// The drop view's glyph is one its font draws: the icon font's open-file glyph, or an arrow where no
// installed font holds that (as under Wine), never a missing-glyph box.
TEST_F(MainWindow, TheDropViewsGlyphIsOneItsFontDraws) {
  const std::wstring glyph = Form->Label1->Caption();
  ASSERT_EQ(glyph.size(), 1u);
  plat::THMemoryDC dc(::CreateCompatibleDC(nullptr));
  plat::TSelectObject font(dc.Get(), Form->Label1->Font().Handle());
  WORD index = 0;
  ASSERT_EQ(::GetGlyphIndicesW(dc.Get(), glyph.c_str(), 1, &index, GGI_MARK_NONEXISTING_GLYPHS), 1u);
  EXPECT_NE(index, 0xFFFF) << "U+" << std::hex << int(glyph[0]);
  if (glyph[0] != lum::GlyphOpenFile) {
    WORD openFile = 0;
    const wchar_t wanted = lum::GlyphOpenFile;
    ::GetGlyphIndicesW(dc.Get(), &wanted, 1, &openFile, GGI_MARK_NONEXISTING_GLYPHS);
    EXPECT_EQ(openFile, 0xFFFF) << "the icon font's glyph is kept wherever the font holds it";
  }
}

// The fonts the design names measure, in the test prefix, close to the design's own label sizes.
TEST_F(MainWindow, TheDesignsLabelsMeasureCloseToTheirDesignedSizes) {
  if (Form->PixelsPerInch() != 96) GTEST_SKIP() << "the design's sizes are at 96 DPI";
  struct Case {
    plat::TLabel* Label;
    const wchar_t* Text;
    int Width, Height; // 0: not given
  };
  for (const Case& c :
       {Case{Form->Label5, L"Description:", 88, 21}, Case{Form->Bit_1, L"File ", 52, 0},
        Case{Form->Bit_2, L"Type: ", 76, 0}, Case{Form->Label9, L"Loading file byte data...", 158, 21},
        Case{Form->Label3, L"File analisys:", 94, 23}}) {
    plat::THMemoryDC dc(::CreateCompatibleDC(nullptr));
    plat::TSelectObject font(dc.Get(), c.Label->Font().Handle());
    SIZE size{};
    ::GetTextExtentPoint32W(dc.Get(), c.Text, static_cast<int>(wcslen(c.Text)), &size);
    EXPECT_NEAR(size.cx, c.Width, 6) << c.Text;
    if (c.Height) {
      EXPECT_NEAR(size.cy, c.Height, 2) << c.Text;
    }
  }
}

TEST_F(MainWindow, ResultPaintsIconAndColouredTypeLine) {
  Form->OpenFile(Write(L"pic.png", kPng));
  ASSERT_TRUE(WaitForEnd());
  plat::test::PumpFor(50);
  auto shot = plat::test::Snapshot(*Form);
  int purple = 0, iconPixels = 0;
  plat::TRect icon = Form->File_Type->BoundsRect();
  icon.Offset(Form->File_Analys->Left(), Form->File_Analys->Top());
  const plat::TColor background = plat::ColorToRGB(Form->Color());
  for (int y = 0; y < shot->Height(); ++y)
    for (int x = 0; x < shot->Width(); ++x) {
      const plat::TColor c = plat::test::PixelOf(*shot, x, y);
      purple += c == plat::MakeColor(0x69, 0x04, 0xBB);
      iconPixels += x >= icon.Left && x < icon.Right && y >= icon.Top && y < icon.Bottom && c != background;
    }
  EXPECT_GT(purple, 20) << "the type's name in the result line's colour";
  EXPECT_GT(iconPixels, 50) << "the shell's icon";
}

} // namespace

namespace {

// Presses a key with Ctrl held, as the keyboard state tells the window.
void SendCtrlKey(HWND Window, WPARAM Key) {
  BYTE keys[256], ctrl[256];
  ::GetKeyboardState(keys);
  std::copy(std::begin(keys), std::end(keys), std::begin(ctrl));
  ctrl[VK_CONTROL] = ctrl[VK_LCONTROL] = 0x80;
  ::SetKeyboardState(ctrl);
  ::SendMessageW(Window, WM_KEYDOWN, Key, 0);
  ::SetKeyboardState(keys);
}

TEST_F(MainWindow, ANameThatContradictsTheContentIsRenamedUndoneAndRefusedSafely) {
  const std::wstring path = Write(L"photo.png", kJpeg);
  Form->OpenFile(path);
  ASSERT_TRUE(WaitForEnd());
  ASSERT_TRUE(ShowsResult());
  EXPECT_EQ(Form->Label6->Caption(), L"jpeg");
  EXPECT_TRUE(Form->Verdict_Text->Visible());
  EXPECT_EQ(Form->Verdict_Text->Caption(), L"Named .png, but the content is JPEG");
  EXPECT_EQ(Form->Verdict_Action->Caption(), L"Rename to photo.jpg");
  // The caution line reads on its background: 4.5:1 at least.
  EXPECT_GE(app::ContrastRatio(Form->Verdict_Text->Font().Color(), Form->File_Loaded->Background()), 4.5);
  EXPECT_GE(app::ContrastRatio(Form->Verdict_Action->LinkColor(), Form->File_Loaded->Background()), 4.5);
  // Inside the window's designed area, under the description.
  const plat::TRect link = Form->Verdict_Action->BoundsRect();
  EXPECT_GE(Form->Verdict_Text->Top(), Form->Label7->Top() + Form->Label7->Height());
  EXPECT_LE(Form->File_Loaded->Top() + link.Bottom, Form->File_Analys->ClientHeight());

  // On screen, the link shows its text in the link colour on the panel's background.
  plat::test::PumpFor(300);
  {
    const plat::TPoint origin = Form->Verdict_Action->ClientToScreen(plat::TPoint(0, 0));
    const int w = Form->Verdict_Action->Width(), h = Form->Verdict_Action->Height();
    const HDC screen = ::GetDC(nullptr);
    int linkPixels = 0, backPixels = 0;
    const COLORREF linkColor = plat::ColorToRGB(Form->Verdict_Action->LinkColor());
    const COLORREF backColor = plat::ColorToRGB(Form->File_Loaded->Background());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const COLORREF c = ::GetPixel(screen, origin.X + x, origin.Y + y);
        linkPixels += c == linkColor;
        backPixels += c == backColor;
      }
    ::ReleaseDC(nullptr, screen);
    EXPECT_GT(linkPixels, 20) << "the link's text";
    EXPECT_GT(backPixels, w * h / 2) << "the panel's background around it";
  }

  // Tab reaches the link; Enter renames.
  Form->SetFocus();
  for (int i = 0; i < 8 && !Form->Verdict_Action->Focused(); ++i)
    ::SendMessageW(::GetFocus(), WM_KEYDOWN, VK_TAB, 0);
  ASSERT_TRUE(Form->Verdict_Action->Focused()) << "the link is in the tab order";
  ::SendMessageW(Form->Verdict_Action->Handle(), WM_KEYDOWN, VK_RETURN, 0);
  const std::wstring renamed = (FDir / L"photo.jpg").wstring();
  EXPECT_TRUE(fs::exists(renamed));
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(Form->FileName.Get(), renamed);
  EXPECT_EQ(Form->File_Name->Caption(), L"photo.jpg");
  EXPECT_EQ(Form->File_Ext->Caption(), L"File Type: JPG file");
  EXPECT_EQ(Form->Verdict_Text->Caption(), L"Renamed from photo.png");
  EXPECT_EQ(Form->Verdict_Action->Caption(), L"Undo");
  EXPECT_FALSE(Form->PendingFix().Needed);

  // Ctrl+Z takes it back while the old name is free; Space on the link renames again.
  SendCtrlKey(Form->Handle(), 'Z');
  EXPECT_TRUE(fs::exists(path));
  EXPECT_FALSE(fs::exists(renamed));
  EXPECT_EQ(Form->File_Name->Caption(), L"photo.png");
  EXPECT_EQ(Form->Verdict_Action->Caption(), L"Rename to photo.jpg");
  ::SendMessageW(Form->Verdict_Action->Handle(), WM_KEYDOWN, VK_SPACE, 0);
  ASSERT_TRUE(fs::exists(renamed));

  // The old name taken meanwhile: the undo is refused and says why; nothing moves.
  const Bytes other = {'G', 'I', 'F', '8', '9', 'a'};
  Write(L"photo.png", other);
  SendCtrlKey(Form->Handle(), 'Z');
  EXPECT_EQ(Form->Verdict_Text->Caption(), L"Not undone: photo.png already exists");
  EXPECT_TRUE(fs::exists(renamed));
  EXPECT_EQ(Form->FileName.Get(), renamed);
  std::ifstream kept(fs::path(path), std::ios::binary);
  EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(kept), {}), other);
  kept.close();

  // A rename refused: the new name is taken.
  fs::remove(renamed);
  const std::wstring second = Write(L"scan.gif", kPng);
  Write(L"scan.png", kJpeg);
  Form->OpenFile(second);
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(Form->Verdict_Action->Caption(), L"Rename to scan.png");
  Form->Verdict_Action->Perform(WM_KEYDOWN, VK_RETURN);
  EXPECT_EQ(Form->Verdict_Text->Caption(), L"Not renamed: scan.png already exists");
  EXPECT_EQ(Form->FileName.Get(), second);
  EXPECT_EQ(Form->File_Name->Caption(), L"scan.gif");

  // The same content is not enough: 8 bytes appended to the file shown, still a PNG, are a change too. The
  // window reads it again and shows what it is now.
  fs::remove(FDir / L"scan.png");
  std::ofstream(fs::path(second), std::ios::binary | std::ios::app) << "appended";
  Form->RenameFile();
  EXPECT_TRUE(fs::exists(second));
  EXPECT_FALSE(fs::exists(FDir / L"scan.png"));
  EXPECT_EQ(Form->Intake_Note->Caption(), L"Not renamed: it changed since it was read");
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(Form->Verdict_Action->Caption(), L"Rename to scan.png");

  // A file changed since its result showed is not renamed by that result; the window reads it again and
  // shows what it is now, with its own verdict.
  Write(L"scan.gif", kJpeg);
  fs::remove(FDir / L"scan.png");
  Form->RenameFile();
  EXPECT_TRUE(fs::exists(second));
  EXPECT_FALSE(fs::exists(FDir / L"scan.png"));
  EXPECT_TRUE(Form->Intake_Note->Visible());
  EXPECT_EQ(Form->Intake_Note->Caption(), L"Not renamed: it changed since it was read");
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(Form->Label6->Caption(), L"jpeg");
  EXPECT_EQ(Form->Verdict_Text->Caption(), L"Named .gif, but the content is JPEG");
  EXPECT_EQ(Form->Verdict_Action->Caption(), L"Rename to scan.jpg");
}

// Real input, as the system delivers it to the window under the pointer and the focus.
void ClickOn(plat::TControl& Control) {
  const plat::TPoint p = Control.ClientToScreen(plat::TPoint(Control.Width() / 2, Control.Height() / 2));
  ::SetCursorPos(p.X, p.Y);
  INPUT in[2]{};
  in[0].type = in[1].type = INPUT_MOUSE;
  in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  ::SendInput(2, in, sizeof(INPUT));
  plat::test::PumpFor(200);
  ::SetCursorPos(0, 0); // nothing hovered afterwards
  plat::test::PumpFor(50);
}
void PressKey(WORD Key) {
  INPUT in[2]{};
  in[0].type = in[1].type = INPUT_KEYBOARD;
  in[0].ki.wVk = in[1].ki.wVk = Key;
  in[1].ki.dwFlags = KEYEVENTF_KEYUP;
  ::SendInput(2, in, sizeof(INPUT));
  plat::test::PumpFor(150);
}

// A line of text in a label of fixed width: drawn whole inside it, or cut at a cluster's end with "…" and
// whole in its hint.
void ExpectWholeOrCut(const plat::TLabel& Label, const std::wstring& Whole) {
  SCOPED_TRACE(plat::WideToUtf8(Label.Caption()));
  plat::THMemoryDC dc(::CreateCompatibleDC(nullptr));
  plat::TSelectObject font(dc.Get(), Label.Font().Handle());
  RECT r{0, 0, 0, 0};
  plat::DrawTextLine(dc.Get(), Label.Caption(), r, DT_CALCRECT | DT_NOPREFIX);
  EXPECT_LE(r.right, Label.Width()) << "drawn past the label's edge";
  EXPECT_LE(Label.Left() + Label.Width(), Label.Parent()->ClientWidth());
  if (Label.Caption() == Whole) return;
  const std::wstring shown = Label.Caption();
  ASSERT_TRUE(shown.ends_with(L"\u2026"));
  const std::wstring kept = shown.substr(0, shown.size() - 1);
  EXPECT_TRUE(Whole.starts_with(kept));
  const std::vector<std::size_t> bounds = plat::GraphemeBounds(Whole);
  EXPECT_NE(std::find(bounds.begin(), bounds.end(), kept.size()), bounds.end()) << "cut inside a cluster";
  EXPECT_EQ(Label.Hint(), Whole);
  EXPECT_TRUE(Label.ShowHint());
}

void SetScale(TForm1& Form, int Dpi) {
  const plat::TRect window = Form.BoundsRect();
  RECT suggested{window.Left, window.Top,
                 window.Left + plat::ScaleValue(window.Width(), Dpi, Form.PixelsPerInch()),
                 window.Top + plat::ScaleValue(window.Height(), Dpi, Form.PixelsPerInch())};
  ::SendMessageW(Form.Handle(), WM_DPICHANGED, MAKEWPARAM(Dpi, Dpi), reinterpret_cast<LPARAM>(&suggested));
}

// The refusals the verdict line says: whole, or cut with "…" and their tooltip, at every scale.
TEST_F(MainWindow, RefusalsShowWholeOrEndInAnEllipsisWithTheirHintAtEveryScale) {
  const std::wstring path = Write(L"photo.png", kJpeg);
  Form->OpenFile(path);
  ASSERT_TRUE(WaitForEnd());
  // Another program holds it without letting it be renamed.
  const HANDLE held =
      ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  ClickOn(*Form->Verdict_Action);
  ::CloseHandle(held);
  const std::wstring inUse = L"Not renamed: The file is in use by another program";
  ASSERT_EQ(Form->Verdict_Text->Hint().empty() ? Form->Verdict_Text->Caption() : Form->Verdict_Text->Hint(),
            inUse);
  EXPECT_TRUE(fs::exists(path));
  for (const int dpi : {96, 120, 144, 192, 96}) {
    SCOPED_TRACE(testing::Message() << dpi << " DPI");
    SetScale(*Form, dpi);
    ExpectWholeOrCut(*Form->Verdict_Text, inUse);
  }
  // A name the system would refuse as too long is not offered; the link's row says why.
  const std::wstring stem(252, L'x');
  Form->OpenFile(Write(stem + L".gz", kPng));
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(Form->Verdict_Text->Caption(), L"Named .gz, but the content is PNG");
  EXPECT_FALSE(Form->Verdict_Action->Visible());
  EXPECT_FALSE(Form->PendingFix().Needed) << "nor in the menu";
  ASSERT_TRUE(Form->Verdict_Note->Visible());
  for (const int dpi : {144, 192, 96}) {
    SCOPED_TRACE(testing::Message() << dpi << " DPI");
    SetScale(*Form, dpi);
    ExpectWholeOrCut(
        *Form->Verdict_Note,
        L"Cannot rename: The new name would be too long: 256 characters, and a name may have 255");
  }
}

// An Undo is offered only while it can work: the renamed file moved away, the row says so instead; it is
// kept while other files are shown and offered again with its file.
TEST_F(MainWindow, TheLastRenamesUndoStaysWithItsFileAndIsNotOfferedWhenTheFileIsGone) {
  const std::wstring path = Write(L"photo.png", kJpeg);
  const std::wstring renamed = (FDir / L"photo.jpg").wstring();
  Form->OpenFile(path);
  ASSERT_TRUE(WaitForEnd());
  ClickOn(*Form->Verdict_Action);
  ASSERT_TRUE(fs::exists(renamed));
  ASSERT_EQ(Form->Verdict_Action->Caption(), L"Undo");

  // Another file, then the renamed one again: its Undo is back and works.
  Form->OpenFile(Write(L"other.png", kPng));
  ASSERT_TRUE(WaitForEnd());
  EXPECT_FALSE(Form->CanUndoRename());
  EXPECT_FALSE(Form->Verdict_Text->Visible());
  SendCtrlKey(Form->Handle(), 'Z');
  EXPECT_TRUE(fs::exists(renamed)) << "Ctrl+Z undoes nothing beside another file";
  Form->OpenFile(renamed);
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(Form->Verdict_Text->Caption(), L"Renamed from photo.png");
  ASSERT_TRUE(Form->Verdict_Action->Visible());
  EXPECT_EQ(Form->Verdict_Action->Caption(), L"Undo");
  SendCtrlKey(Form->Handle(), 'Z');
  EXPECT_TRUE(fs::exists(path));
  EXPECT_FALSE(fs::exists(renamed));

  // Renamed again, then moved away while the window is elsewhere: back in it, no Undo, and why.
  ClickOn(*Form->Verdict_Action);
  ASSERT_TRUE(fs::exists(renamed));
  fs::create_directories(FDir / L"moved");
  fs::rename(renamed, FDir / L"moved" / L"photo.jpg");
  ::SendMessageW(Form->Handle(), WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_FALSE(Form->Verdict_Action->Visible());
  ASSERT_TRUE(Form->Verdict_Note->Visible());
  EXPECT_EQ(Form->Verdict_Note->Caption(), L"Cannot undo: photo.jpg has moved or is gone");
  // A screen reader hears it with the verdict.
  EXPECT_EQ(app::MainWindowTree(*Form).Children[app::VerdictPart - 1].Name,
            L"Renamed from photo.png. Cannot undo: photo.jpg has moved or is gone");

  // The renamed file shown again with other content: its rename is not taken back.
  fs::rename(FDir / L"moved" / L"photo.jpg", renamed);
  Write(L"photo.jpg", kPng);
  Form->OpenFile(renamed);
  ASSERT_TRUE(WaitForEnd());
  EXPECT_FALSE(Form->CanUndoRename());
  EXPECT_EQ(Form->Verdict_Text->Caption(), L"Named .jpg, but the content is PNG");
}

// After a click on the link, Tab is keyboard use again: the focus line shows, though the focus stays on
// the only tab stop there is.
TEST_F(MainWindow, FocusCuesComeBackWithTheKeyboardAfterAClick) {
  Form->OpenFile(Write(L"photo.png", kJpeg));
  ASSERT_TRUE(WaitForEnd());
  const auto linePixels = [&] {
    plat::test::PumpFor(100);
    const TWindowPixels px = ReadWindow(Form->Verdict_Action->Handle());
    const plat::TColor line = lum::ThemeManager->SystemColor->ForeGround() & 0xFFFFFF;
    return static_cast<int>(std::count(px.P.begin(), px.P.end(), line));
  };
  ClickOn(*Form->Verdict_Action);
  ASSERT_EQ(Form->Verdict_Action->Caption(), L"Undo");
  ASSERT_TRUE(Form->Verdict_Action->Focused());
  EXPECT_EQ(linePixels(), 0) << "a click shows no focus line";
  PressKey(VK_TAB);
  EXPECT_TRUE(Form->Verdict_Action->Focused());
  EXPECT_GT(linePixels(), 2 * Form->Verdict_Action->Height()) << "Tab shows it";
  ClickOn(*Form->Verdict_Action); // undone, and the line gone with the click
  EXPECT_EQ(linePixels(), 0);
}

TEST_F(MainWindow, MatchingNamesShowNoVerdictAndBareNamesAreOfferedOne) {
  struct TCase {
    const wchar_t* Name;
    const Bytes& Content;
    const wchar_t* Verdict; // null: none
    const wchar_t* Action;
  };
  const TCase cases[] = {
      {L"shot.JPG", kJpeg, nullptr, nullptr},
      {L"noise.png", kRandom, nullptr, nullptr},
      {L"photo.png.part", kJpeg, nullptr, nullptr}, // an extension no format lists claims nothing
      {L"notes.txt", kHtml, nullptr, nullptr},      // a kind of text under a text name
      {L"README", kJpeg, L"No extension; the content is JPEG", L"Rename to README.jpg"},
      {L"archive.tar.png", kGzip, L"Named .png, but the content is GZIP", L"Rename to archive.tar.gz"},
      // Text under a binary name, with its text kind's extension.
      {L"notes.png", kText, L"Named .png, but the content is text", L"Rename to notes.txt"},
      {L"report.pdf", kHtml, L"Named .pdf, but the content is an HTML document", L"Rename to report.html"},
      // The new extension in the case of the old; a name all extension is one, as its extension line says.
      {L"PHOTO.PNG", kJpeg, L"Named .PNG, but the content is JPEG", L"Rename to PHOTO.JPG"},
      {L".png", kJpeg, L"Named .png, but the content is JPEG", L"Rename to .jpg"},
  };
  for (const auto& c : cases) {
    Form->OpenFile(Write(c.Name, c.Content));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(Form->Verdict_Text->Visible(), c.Verdict != nullptr) << plat::WideToUtf8(c.Name);
    EXPECT_EQ(Form->Verdict_Action->Visible(), c.Verdict != nullptr) << plat::WideToUtf8(c.Name);
    if (c.Verdict != nullptr) {
      EXPECT_EQ(Form->Verdict_Text->Caption(), c.Verdict);
      EXPECT_EQ(Form->Verdict_Action->Caption(), c.Action);
    }
  }
  // A long name keeps the verdict whole and the new name's extension in sight; the hint has it all.
  const std::wstring name = std::wstring(120, L'x') + L".png";
  Form->OpenFile(Write(name, kJpeg));
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(Form->Verdict_Text->Caption(), L"Named .png, but the content is JPEG");
  const std::wstring action = Form->Verdict_Action->Caption();
  EXPECT_TRUE(action.ends_with(L"\u2026.jpg")) << plat::WideToUtf8(action);
  EXPECT_EQ(Form->Verdict_Action->Hint(), L"Rename to " + std::wstring(120, L'x') + L".jpg");
  EXPECT_LE(Form->Verdict_Action->Left() + Form->Verdict_Action->Width(), Form->File_Loaded->ClientWidth());
}

TEST_F(MainWindow, TheResultsTooltipShowsTheEvidence) {
  // What the detector says is what the window shows (the words themselves: verdict_test).
  app::TForm1Seam::SetDetector(*Form, [](const std::wstring& Path) {
    auto identity = vex::IdentifyFile(Path);
    identity.Evidence.Offset = 4;
    identity.Evidence.Bytes = {0x66, 0x74};
    return identity;
  });
  Form->OpenFile(Write(L"e.png", kPng));
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(Form->Label6->Hint(), L"Matched 66 74 at byte 4");
  EXPECT_TRUE(Form->Label6->ShowHint());
  EXPECT_EQ(Form->Label7->Hint(), L"Matched 66 74 at byte 4");
}

} // namespace

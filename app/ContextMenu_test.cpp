// The main window's context menu under Wine: opened by right click and by keys, walked with the arrows,
// the theme picked for as long as the program runs (nothing stored), the type copied to the clipboard.

#include "app/RavovudeUI.h"
#include "app/RavovudeUI_testseam.h"
#include "graphics/Lum.BlurMaterial.h"
#include "platform/ScopeExit.h"
#include "platform/win32/Forms_testutil.h"
#include "platform/win32/SysWin.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;
using app::TForm1;
using plat::test::PumpUntil;

plat::String ClipboardText() {
  plat::String Text;
  if (!::OpenClipboard(nullptr)) return Text;
  if (HANDLE Data = ::GetClipboardData(CF_UNICODETEXT))
    if (auto* P = static_cast<const wchar_t*>(::GlobalLock(Data))) {
      Text = P;
      ::GlobalUnlock(Data);
    }
  ::CloseClipboard();
  return Text;
}

void Key(HWND Wnd, WORD Vk, UINT Msg = WM_KEYDOWN) {
  ::SendMessageW(Wnd, Msg, Vk, 0);
  plat::Application->ProcessMessages();
}

class ContextMenu : public ::testing::Test {
protected:
  static void SetUpTestSuite() { plat::Application->Initialize(); }

  void SetUp() override {
    ::RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\Sigrove", L"Theme");
    lum::ThemeManager->SetDarkThemeMode(lum::FXDarkSetting::Auto);
    Form.reset(new TForm1(nullptr));
    Form->DoCreate();
    Form->SetBounds(100, 100, 600, 400);
    Form->Show();
    PumpUntil([&] { return Form->Showing(); });
    Menu = &Form->ContextMenu->Menu();
    // The pointer rests away from where menus open: a menu under it would follow the pointer's row.
    plat::Screen->SetCursorPos(plat::TPoint(1, 1));
    Menu->SetAnimationType(lum::FXAnimateSelection::Instant);
  }
  void TearDown() override {
    Form.reset();
    plat::test::PumpFor(50);
    lum::ThemeManager->SetDarkThemeMode(lum::FXDarkSetting::Auto);
    ::RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\Sigrove", L"Theme");
  }
  HWND MenuWindow(const lum::FXPopupComponent& C) { return C.Form() ? C.Form()->Handle() : nullptr; }
  bool Opened(const lum::FXPopupComponent& C) {
    return PumpUntil([&] { return C.IsShown(); });
  }
  void Shot(const char* Name) {
    if (const char* Dir = std::getenv("SIGROVE_SHOTS")) {
      plat::test::PumpFor(100);
      const RECT R{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
      plat::TBitmap Bmp(R.right, R.bottom, plat::TPixelFormat::pf24bit);
      const HDC Screen = ::GetDC(nullptr);
      ::BitBlt(Bmp.Canvas().Handle(), 0, 0, R.right, R.bottom, Screen, 0, 0, SRCCOPY);
      ::ReleaseDC(nullptr, Screen);
      Bmp.SaveToFile(plat::Utf8ToWide(Dir) + L"\\" + plat::Utf8ToWide(Name) + L".bmp");
    }
  }

  std::unique_ptr<TForm1> Form;
  lum::FXPopupMenu* Menu = nullptr;
};

TEST_F(ContextMenu, RightClickOpensItAtThePointWithTheFileItemsGreyed) {
  const plat::TPoint P = Form->ClientToScreen(plat::TPoint(200, 200));
  ::SendMessageW(Form->Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Form->Handle()),
                 MAKELPARAM(P.X, P.Y));
  ASSERT_TRUE(Opened(*Menu));
  RECT R{};
  ::GetWindowRect(MenuWindow(*Menu), &R);
  EXPECT_EQ(R.left, P.X);
  EXPECT_EQ(R.top, P.Y);
  auto& C = *Form->ContextMenu;
  EXPECT_EQ(C.OpenItem->Text(), L"&Open a file\u2026");
  EXPECT_EQ(C.OpenItem->Shortcut(), L"Ctrl+O");
  EXPECT_FALSE(C.CopyType->Enabled() || C.CopyPath->Enabled() || C.ShowInFolder->Enabled());
  EXPECT_FALSE(C.RenameItem->Enabled());
  EXPECT_EQ(C.RenameItem->Text(), L"&Rename to \u2026");
  EXPECT_TRUE(C.ThemeSystem->Checked());
  Shot("context-menu-light");
  Key(MenuWindow(*Menu), VK_ESCAPE);
  EXPECT_FALSE(Menu->IsShown());
}

TEST_F(ContextMenu, KeysOpenItAndPickATheme) {
  // The context-menu key, then Shift+F10.
  Key(Form->Handle(), VK_APPS);
  ASSERT_TRUE(Opened(*Menu));
  Key(MenuWindow(*Menu), VK_ESCAPE);
  BYTE Keys[256];
  ::GetKeyboardState(Keys);
  Keys[VK_SHIFT] = 0x80;
  ::SetKeyboardState(Keys);
  Key(Form->Handle(), VK_F10, WM_SYSKEYDOWN);
  Keys[VK_SHIFT] = 0;
  ::SetKeyboardState(Keys);
  ASSERT_TRUE(Opened(*Menu));

  // The first opening highlights the first row; Down past the greyed items and the separator to "Theme",
  // Right into it (on its first row), Down twice to "Dark".
  auto& C = *Form->ContextMenu;
  const int ThemeIndex = Menu->Items()->IndexOfItem(C.Theme);
  EXPECT_EQ(Menu->HoverOver(), 0);
  EXPECT_TRUE(Menu->KeyboardCues());
  for (int I = 0; I < 10 && Menu->HoverOver() != ThemeIndex; ++I)
    Key(MenuWindow(*Menu), VK_DOWN);
  EXPECT_EQ(Menu->HoverOver(), ThemeIndex);
  Key(MenuWindow(*Menu), VK_RIGHT);
  ASSERT_TRUE(Opened(*C.Theme));
  EXPECT_EQ(C.Theme->HoverOver(), 0);
  Key(MenuWindow(*C.Theme), VK_DOWN);
  Key(MenuWindow(*C.Theme), VK_DOWN);
  Key(MenuWindow(*C.Theme), VK_RETURN);
  EXPECT_TRUE(C.ThemeDark->Checked());
  EXPECT_FALSE(C.ThemeSystem->Checked());
  EXPECT_EQ(lum::ThemeManager->DarkThemeMode(), lum::FXDarkSetting::ForceDark);
  EXPECT_TRUE(lum::ThemeManager->DarkTheme());
  EXPECT_FALSE(Menu->IsShown()); // a handler ran: the chain closed
  // Nothing is written: no value, and no key made for one.
  HKEY Settings = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Sigrove", 0, KEY_READ, &Settings) == ERROR_SUCCESS) {
    DWORD Values = 0;
    ::RegQueryInfoKeyW(Settings, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &Values, nullptr,
                       nullptr, nullptr, nullptr);
    ::RegCloseKey(Settings);
    EXPECT_EQ(Values, 0u) << "HKCU\\Software\\Sigrove holds values";
  }
  // The window follows the theme, and so does the menu's next opening.
  plat::test::PumpFor(300); // the window's fade to the dark colours
  Form->ContextMenu->Open(-1, -1);
  ASSERT_TRUE(Opened(*Menu));
  EXPECT_EQ(Menu->DrawColors().BackGround(), lum::ThemeManager->SystemColor->BackGroundInterior());
  Shot("context-menu-dark");
  Key(MenuWindow(*Menu), VK_ESCAPE);

  // A new window of a program whose theme follows the system again starts with the system's setting: no
  // choice comes back from anywhere.
  lum::ThemeManager->SetDarkThemeMode(lum::FXDarkSetting::Auto);
  TForm1 Second(nullptr);
  Second.DoCreate();
  EXPECT_EQ(lum::ThemeManager->DarkThemeMode(), lum::FXDarkSetting::Auto);
  EXPECT_TRUE(Second.ContextMenu->ThemeSystem->Checked());
}

TEST_F(ContextMenu, CopiesTheTypeAndPathOfTheFileOnScreen) {
  std::random_device Rd;
  const fs::path Dir = fs::temp_directory_path() / ("sigrove-menu-" + std::to_string(Rd()));
  fs::create_directories(Dir);
  const fs::path File = Dir / L"picture.gif";
  const unsigned char Png[16] = {0x89, 'P', 'N', 'G',  0x0D, 0x0A, 0x1A, 0x0A,
                                 0,    0,   0,   0x0D, 'I',  'H',  'D',  'R'};
  std::ofstream(File, std::ios::binary).write(reinterpret_cast<const char*>(Png), sizeof Png);
  Form->OpenFile(File.wstring());
  ASSERT_TRUE(PumpUntil([&] { return Form->File_Loaded->Visible(); }, 5000));

  Form->ContextMenu->Open(-1, -1);
  ASSERT_TRUE(Opened(*Menu));
  auto& C = *Form->ContextMenu;
  EXPECT_TRUE(C.CopyType->Enabled() && C.CopyPath->Enabled() && C.ShowInFolder->Enabled());
  // picture.gif holds a PNG: the menu offers its name.
  EXPECT_TRUE(C.RenameItem->Enabled());
  EXPECT_EQ(C.RenameItem->Text(), L"&Rename to picture.png");
  Key(MenuWindow(*Menu), VK_DOWN); // "Copy type", below the first row
  Key(MenuWindow(*Menu), VK_RETURN);
  EXPECT_EQ(ClipboardText(), L"png \u2014 Portable Network Graphic");
  Form->ContextMenu->Open(-1, -1);
  ASSERT_TRUE(Opened(*Menu));
  Key(MenuWindow(*Menu), 'P'); // "Copy &path" by its access key
  EXPECT_EQ(ClipboardText(), File.wstring());

  // Always on top is a check item that closes the menu like the others.
  Form->ContextMenu->Open(-1, -1);
  ASSERT_TRUE(Opened(*Menu));
  Key(MenuWindow(*Menu), VK_END); // the last row
  Key(MenuWindow(*Menu), VK_RETURN);
  EXPECT_TRUE(C.AlwaysOnTop->Checked());
  EXPECT_TRUE(::GetWindowLongW(Form->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_FALSE(Menu->IsShown());
  Form.reset();
  std::error_code Ignored;
  fs::remove_all(Dir, Ignored);
}

void SetClipboard(const plat::String& Text) {
  ASSERT_TRUE(app::CopyToClipboard(nullptr, Text));
}

void Click(int X, int Y, bool Right = false) {
  ::SetCursorPos(X, Y);
  INPUT In[2]{};
  In[0].type = In[1].type = INPUT_MOUSE;
  In[0].mi.dwFlags = Right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN;
  In[1].mi.dwFlags = Right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP;
  ::SendInput(2, In, sizeof(INPUT));
  plat::test::PumpFor(200);
}

void ShiftF10(HWND Wnd) {
  BYTE Keys[256];
  ::GetKeyboardState(Keys);
  Keys[VK_SHIFT] = 0x80;
  ::SetKeyboardState(Keys);
  Key(Wnd, VK_F10, WM_SYSKEYDOWN);
  Keys[VK_SHIFT] = 0;
  ::SetKeyboardState(Keys);
}

TEST_F(ContextMenu, GreyedCopyItemsCopyNothingAlsoAfterAFailedRead) {
  std::random_device Rd;
  const fs::path Dir = fs::temp_directory_path() / ("sigrove-menu-" + std::to_string(Rd()));
  fs::create_directories(Dir);
  const fs::path File = Dir / L"picture.bin";
  const unsigned char Png[16] = {0x89, 'P', 'N', 'G',  0x0D, 0x0A, 0x1A, 0x0A,
                                 0,    0,   0,   0x0D, 'I',  'H',  'D',  'R'};
  std::ofstream(File, std::ios::binary).write(reinterpret_cast<const char*>(Png), sizeof Png);
  auto& C = *Form->ContextMenu;
  // No file yet: Enter on the greyed "Copy type", its access key, a click on its row.
  SetClipboard(L"untouched");
  ShiftF10(Form->Handle());
  ASSERT_TRUE(Opened(*Menu));
  EXPECT_FALSE(C.CopyType->Enabled());
  Key(MenuWindow(*Menu), VK_DOWN); // from the first row, which the first opening highlights
  EXPECT_EQ(Menu->HoverOver(), 1);
  Key(MenuWindow(*Menu), VK_RETURN);
  Key(MenuWindow(*Menu), 'C');
  Key(MenuWindow(*Menu), 'P');
  EXPECT_EQ(ClipboardText(), L"untouched");
  EXPECT_TRUE(Menu->IsShown());
  Key(MenuWindow(*Menu), VK_ESCAPE);

  // A file read, then one that fails: the window shows no result, and the copy items act so.
  Form->OpenFile(File.wstring());
  ASSERT_TRUE(PumpUntil([&] { return Form->File_Loaded->Visible(); }, 5000));
  app::TForm1Seam::SetDetector(
      *Form, [](const std::wstring&) -> vex::TIdentity { throw std::runtime_error("unreadable"); });
  Form->OpenFile(File.wstring());
  ASSERT_TRUE(PumpUntil([&] { return Form->Read_Error->Visible(); }, 5000));
  SetClipboard(L"untouched");
  ShiftF10(Form->Handle());
  ASSERT_TRUE(Opened(*Menu));
  EXPECT_FALSE(C.CopyType->Enabled() || C.CopyPath->Enabled() || C.ShowInFolder->Enabled());
  Key(MenuWindow(*Menu), VK_HOME);
  Key(MenuWindow(*Menu), VK_DOWN);
  EXPECT_EQ(Menu->HoverOver(), 1);
  Key(MenuWindow(*Menu), VK_RETURN);
  Key(MenuWindow(*Menu), 'C');
  EXPECT_EQ(ClipboardText(), L"untouched");
  Key(MenuWindow(*Menu), VK_ESCAPE);
  // Even an item reached while it was enabled copies nothing once the result has gone.
  C.CopyType->SetEnabled(true);
  C.CopyType->OnClick(C.CopyType);
  EXPECT_EQ(ClipboardText(), L"untouched");
  Form.reset();
  std::error_code Ignored;
  fs::remove_all(Dir, Ignored);
}

TEST_F(ContextMenu, AlwaysOnTopStaysAfterAnyNumberOfMenus) {
  // The program's own arrangement: the window is the main form, which owns the menus' windows.
  Form.reset();
  plat::Application->SetMainFormOnTaskBar(true);
  Form.reset(plat::Application->CreateForm<TForm1>());
  Form->SetBounds(100, 100, 600, 400);
  Form->Show();
  PumpUntil([&] { return Form->Showing(); });
  Menu = &Form->ContextMenu->Menu();
  Menu->SetAnimationType(lum::FXAnimateSelection::Instant);
  auto& C = *Form->ContextMenu;
  const auto Topmost = [&] { return (::GetWindowLongW(Form->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; };
  const auto Toggle = [&] {
    ShiftF10(Form->Handle());
    ASSERT_TRUE(Opened(*Menu));
    EXPECT_EQ(C.AlwaysOnTop->Checked(), Topmost()); // the mark shows the window's state
    Key(MenuWindow(*Menu), VK_END);                 // "Always on top", the last row
    Key(MenuWindow(*Menu), VK_RETURN);
    EXPECT_FALSE(Menu->IsShown()); // closed like every other item, not left behind the window
  };
  for (int Round = 0; Round < 2; ++Round) {
    Toggle();
    EXPECT_TRUE(C.AlwaysOnTop->Checked());
    EXPECT_TRUE(Topmost()) << Round;
    for (int I = 0; I < 3; ++I) { // more menus, by key and by mouse
      if (I % 2) {
        const plat::TPoint P = Form->ClientToScreen(plat::TPoint(200, 200));
        ::SendMessageW(Form->Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Form->Handle()),
                       MAKELPARAM(P.X, P.Y));
      } else {
        ShiftF10(Form->Handle());
      }
      ASSERT_TRUE(Opened(*Menu));
      Key(MenuWindow(*Menu), VK_ESCAPE);
    }
    EXPECT_TRUE(Topmost()) << Round;
    Toggle();
    EXPECT_FALSE(C.AlwaysOnTop->Checked());
    EXPECT_FALSE(Topmost()) << Round;
  }
  // By mouse: a real click on the row closes the menu and turns the setting on; the next opening shows
  // it checked, and a change made elsewhere shows too.
  ::SetForegroundWindow(Form->Handle());
  const plat::TPoint P = Form->ClientToScreen(plat::TPoint(150, 150));
  Click(P.X, P.Y, true);
  ASSERT_TRUE(Opened(*Menu));
  const lum::TItemBounds& Row = C.AlwaysOnTop->FBounds;
  const plat::TPoint On =
      Menu->Glass()->ClientToScreen(plat::TPoint(Row.Left + 60, (Row.Top + Row.Bottom) / 2));
  Click(On.X, On.Y);
  EXPECT_FALSE(Menu->IsShown());
  EXPECT_TRUE(Topmost());
  RECT Window{}, MenuRect{};
  ::GetWindowRect(Form->Handle(), &Window);
  ShiftF10(Form->Handle());
  ASSERT_TRUE(Opened(*Menu));
  EXPECT_TRUE(C.AlwaysOnTop->Checked());
  // Over the topmost window, not behind it.
  ::GetWindowRect(MenuWindow(*Menu), &MenuRect);
  const POINT Inside{(std::max(Window.left, MenuRect.left) + std::min(Window.right, MenuRect.right)) / 2,
                     (std::max(Window.top, MenuRect.top) + std::min(Window.bottom, MenuRect.bottom)) / 2};
  EXPECT_EQ(::GetAncestor(::WindowFromPoint(Inside), GA_ROOT), MenuWindow(*Menu));
  Key(MenuWindow(*Menu), VK_ESCAPE);
  ::SetWindowPos(Form->Handle(), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  ShiftF10(Form->Handle());
  ASSERT_TRUE(Opened(*Menu));
  EXPECT_FALSE(C.AlwaysOnTop->Checked());
  Key(MenuWindow(*Menu), VK_ESCAPE);
  Form.reset();
  plat::Application->SetMainFormOnTaskBar(false);
}

TEST_F(ContextMenu, FromTheKeyboardItOpensAtTheWindowAndStaysInsideTheWorkArea) {
  const plat::TRect D = plat::Screen->DesktopRect();
  // Near the screen's bottom-right corner, so that the menu has to open to the left of / above its point.
  Form->SetBounds(D.Right - 320, D.Bottom - 260, 320, 260);
  plat::Application->ProcessMessages();
  for (const plat::TPoint Pointer : {plat::TPoint(1, 1), plat::TPoint(D.Right - 2, D.Bottom - 2)}) {
    plat::Screen->SetCursorPos(Pointer);
    ShiftF10(Form->Handle());
    ASSERT_TRUE(Opened(*Menu));
    const plat::TRect Work = plat::Screen->MonitorFromPoint(Pointer).WorkareaRect;
    RECT R{};
    ::GetWindowRect(MenuWindow(*Menu), &R);
    // Too near the right and bottom edges for the menu: it goes to the left of and above the pointer,
    // and stays whole inside the work area whereever the pointer rests.
    EXPECT_EQ(R.left, std::max(Pointer.X - static_cast<int>(R.right - R.left), Work.Left));
    EXPECT_EQ(R.top, std::max(Pointer.Y - static_cast<int>(R.bottom - R.top), Work.Top));
    EXPECT_LE(R.right, Work.Right);
    EXPECT_LE(R.bottom, Work.Bottom);
    Shot(Pointer.X == 1 ? "context-menu-keyboard-corner" : "context-menu-keyboard-corner-pointer");
    Key(MenuWindow(*Menu), VK_ESCAPE);
  }
}

TEST_F(ContextMenu, AClickOnTheTitleBarClosesTheMenu) {
  for (bool ByKeyboard : {false, true}) {
    if (ByKeyboard) {
      ShiftF10(Form->Handle());
    } else {
      const plat::TPoint P = Form->ClientToScreen(plat::TPoint(200, 200));
      ::SendMessageW(Form->Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Form->Handle()),
                     MAKELPARAM(P.X, P.Y));
    }
    ASSERT_TRUE(Opened(*Menu));
    const plat::TPoint Caption = Form->ClientToScreen(plat::TPoint(150, Form->CustomTitleBar().Height() / 2));
    Click(Caption.X, Caption.Y);
    EXPECT_FALSE(Menu->IsShown()) << ByKeyboard;
    ::ReleaseCapture();
  }
}

TEST_F(ContextMenu, ShowInFolderFallsBackToTheFileManagerWithOneQuotedArgument) {
  const plat::String Path = L"C:\\some folder\\a file, with comma & ampersand.png";
  plat::String Program, Line;
  int Calls = 0;
  const app::TStartProcess Record = [&](const plat::String& P, plat::String& L) {
    ++Calls;
    Program = P;
    Line = L;
    return true;
  };
  // The shell's own call cannot select a file that does not exist (and has no folder view registered in
  // a new prefix): the file manager is started directly.
  EXPECT_TRUE(app::ShowInFolder(Path, Record));
  ASSERT_EQ(Calls, 1);
  wchar_t Windows[MAX_PATH];
  const UINT N = ::GetWindowsDirectoryW(Windows, MAX_PATH);
  EXPECT_EQ(Program, plat::String(Windows, N) + L"\\explorer.exe");
  EXPECT_EQ(Line, L"\"" + Program + L"\" /select,\"" + Path + L"\"");
  // A failed start is reported; a path with a quote (no file has one) is refused unstarted.
  EXPECT_FALSE(app::ShowInFolder(Path, [](const plat::String&, plat::String&) { return false; }));
  EXPECT_FALSE(app::ShowInFolder(L"C:\\a\" & calc.exe & \"b", Record));
  EXPECT_EQ(Calls, 1);
}

// A path of MAX_PATH characters or more reaches the file manager in its short form, which names the same
// file; one without a short form is not handed over at all (the window then says it could not be shown).
TEST_F(ContextMenu, ShowInFolderHandsALongPathOverInAFormTheFileManagerTakes) {
  const std::wstring Top =
      L"\\\\?\\" +
      (fs::temp_directory_path() / ("sigrove-long-" + std::to_string(::GetCurrentProcessId()))).wstring();
  std::vector<std::wstring> Made{Top};
  ::CreateDirectoryW(Top.c_str(), nullptr);
  std::wstring Folder = Top + L"\\";
  while (Folder.size() < 300) {
    Folder += L"a rather long folder name";
    ::CreateDirectoryW(Folder.c_str(), nullptr);
    Made.push_back(Folder);
    Folder += L"\\";
  }
  const plat::TScopeExit Remove([&]() noexcept {
    ::DeleteFileW((Folder + L"the file.png").c_str());
    for (auto It = Made.rbegin(); It != Made.rend(); ++It)
      ::RemoveDirectoryW(It->c_str());
  });
  const std::wstring Raw = Folder + L"the file.png";
  const HANDLE File = ::CreateFileW(Raw.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(File, INVALID_HANDLE_VALUE);
  ::CloseHandle(File);
  const std::wstring Path = Raw.substr(4);
  ASSERT_GE(Path.size(), std::size_t(MAX_PATH));
  plat::String Line;
  int Calls = 0;
  const app::TStartProcess Record = [&](const plat::String&, plat::String& L) {
    ++Calls;
    Line = L;
    return true;
  };
  EXPECT_TRUE(app::ShowInFolder(Path, Record));
  ASSERT_EQ(Calls, 1);
  const std::size_t At = Line.find(L"/select,\"");
  ASSERT_NE(At, plat::String::npos);
  const std::wstring Given = Line.substr(At + 9, Line.size() - At - 10);
  EXPECT_LT(Given.size(), std::size_t(MAX_PATH));
  wchar_t Long[1024];
  const DWORD N = ::GetLongPathNameW(Given.c_str(), Long, 1024);
  EXPECT_EQ(plat::AnsiUpperCase(std::wstring(Long, N)), plat::AnsiUpperCase(Path)) << "the same file";
  // Nothing there, so no short form: nothing is started.
  EXPECT_FALSE(app::ShowInFolder(Folder.substr(4) + L"gone.png", Record));
  EXPECT_EQ(Calls, 1);
}

} // namespace

namespace {

// Keys typed as a user types them: into whatever window has the keyboard focus.
void Type(std::initializer_list<WORD> Keys, bool Shift = false) {
  std::vector<INPUT> In;
  const auto Push = [&](WORD Vk, bool Up) {
    INPUT I{};
    I.type = INPUT_KEYBOARD;
    I.ki.wVk = Vk;
    I.ki.dwFlags = Up ? KEYEVENTF_KEYUP : 0;
    In.push_back(I);
  };
  if (Shift) Push(VK_SHIFT, false);
  for (WORD Vk : Keys) {
    Push(Vk, false);
    Push(Vk, true);
  }
  if (Shift) Push(VK_SHIFT, true);
  ::SendInput(static_cast<UINT>(In.size()), In.data(), sizeof(INPUT));
  plat::test::PumpFor(150);
}

bool InForm(HWND Wnd, HWND Form) {
  return Wnd && (Wnd == Form || ::IsChild(Form, Wnd));
}

} // namespace

TEST_F(ContextMenu, ChoosingAnItemAtAnyLevelClosesTheWholeChainAndGivesTheKeysBack) {
  // A file on screen, whose name fits it: Enter and Space on the window itself do nothing, while a live
  // menu would run its rows ("Rename", the Explorer verb).
  std::random_device Rd;
  const fs::path Dir = fs::temp_directory_path() / ("sigrove-chain-" + std::to_string(Rd()));
  fs::create_directories(Dir);
  const fs::path File = Dir / L"picture.png";
  const unsigned char Png[16] = {0x89, 'P', 'N', 'G',  0x0D, 0x0A, 0x1A, 0x0A,
                                 0,    0,   0,   0x0D, 'I',  'H',  'D',  'R'};
  std::ofstream(File, std::ios::binary).write(reinterpret_cast<const char*>(Png), sizeof Png);
  Form->OpenFile(File.wstring());
  ASSERT_TRUE(PumpUntil([&] { return Form->File_Loaded->Visible(); }, 5000));
  auto& C = *Form->ContextMenu;
  int Runs = 0;
  Menu->OnItemClick = [&](plat::TPersistent*, lum::FXPopupComponent*, int) { ++Runs; };
  struct TCase {
    const char* Way;
    bool Mouse;
  } Cases[] = {{"keys", false}, {"mouse", true}};
  for (const TCase& Case : Cases) {
    ::SetForegroundWindow(Form->Handle());
    plat::test::PumpFor(100);
    Type({VK_F10}, true); // Shift+F10, typed
    ASSERT_TRUE(Opened(*Menu)) << Case.Way;
    const int ThemeIndex = Menu->Items()->IndexOfItem(C.Theme);
    for (int I = 0; I < 12 && Menu->HoverOver() != ThemeIndex; ++I)
      Type({VK_DOWN});
    ASSERT_EQ(Menu->HoverOver(), ThemeIndex) << Case.Way;
    Type({VK_RIGHT});
    ASSERT_TRUE(Opened(*C.Theme)) << Case.Way;
    lum::FXPopupItem* Target = Case.Mouse ? C.ThemeLight : C.ThemeDark;
    if (Case.Mouse) {
      const plat::TPoint P = C.Theme->Glass()->ClientToScreen(
          plat::TPoint(Target->FBounds.Left + 40, (Target->FBounds.Top + Target->FBounds.Bottom) / 2));
      Click(P.X, P.Y);
    } else {
      for (int I = 0; I < 5 && C.Theme->HoverOver() != C.Theme->Items()->IndexOfItem(Target); ++I)
        Type({VK_DOWN});
      ASSERT_EQ(C.Theme->HoverOver(), C.Theme->Items()->IndexOfItem(Target)) << Case.Way;
      Type({VK_RETURN});
    }
    EXPECT_TRUE(Target->Checked()) << Case.Way;
    EXPECT_EQ(Runs, 1) << Case.Way;
    // Nothing of the chain is left on the screen or holds the keyboard; the window has both back.
    EXPECT_FALSE(Menu->IsShown()) << Case.Way;
    EXPECT_FALSE(C.Theme->IsShown()) << Case.Way;
    EXPECT_EQ(::GetForegroundWindow(), Form->Handle()) << Case.Way;
    EXPECT_TRUE(InForm(::GetFocus(), Form->Handle())) << Case.Way;
    // Keys that a live chain would take: none reaches an item, and no menu comes back.
    Type({VK_UP, VK_RETURN, VK_DOWN, VK_RETURN, VK_SPACE});
    EXPECT_EQ(Runs, 1) << Case.Way;
    EXPECT_FALSE(Menu->IsShown() || C.Theme->IsShown()) << Case.Way;
    // The window's own keys work again: Shift+F10 opens the menu.
    Type({VK_F10}, true);
    EXPECT_TRUE(Opened(*Menu)) << Case.Way;
    Type({VK_ESCAPE});
    EXPECT_FALSE(Menu->IsShown()) << Case.Way;
    Runs = 0;
  }
  Form.reset();
  std::error_code Ignored;
  fs::remove_all(Dir, Ignored);
}

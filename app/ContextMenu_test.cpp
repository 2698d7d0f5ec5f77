// The main window's context menu under Wine: opened by right click and by keys, walked with the arrows,
// the theme picked and remembered, the type copied to the clipboard.

#include "app/RavovudeUI.h"
#include "platform/win32/Forms_testutil.h"
#include "platform/win32/SysWin.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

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
  ::SendMessageW(Form->Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Form->Handle()), MAKELPARAM(P.X, P.Y));
  ASSERT_TRUE(Opened(*Menu));
  RECT R{};
  ::GetWindowRect(MenuWindow(*Menu), &R);
  EXPECT_EQ(R.left, P.X);
  EXPECT_EQ(R.top, P.Y);
  auto& C = *Form->ContextMenu;
  EXPECT_EQ(C.OpenItem->Text(), L"Open a file\u2026");
  EXPECT_EQ(C.OpenItem->Shortcut(), L"Ctrl+O");
  EXPECT_FALSE(C.CopyType->Enabled() || C.CopyPath->Enabled() || C.ShowInFolder->Enabled());
  EXPECT_FALSE(C.RenameItem->Enabled());
  EXPECT_EQ(C.RenameItem->Text(), L"Rename to \u2026");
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

  // Down past the greyed items and the separator to "Theme", Right into it, Down twice to "Dark".
  auto& C = *Form->ContextMenu;
  const int ThemeIndex = Menu->Items()->IndexOfItem(C.Theme);
  for (int I = 0; I < 10 && Menu->HoverOver() != ThemeIndex; ++I)
    Key(MenuWindow(*Menu), VK_DOWN);
  EXPECT_EQ(Menu->HoverOver(), ThemeIndex);
  Key(MenuWindow(*Menu), VK_RIGHT);
  ASSERT_TRUE(Opened(*C.Theme));
  Key(MenuWindow(*C.Theme), VK_DOWN);
  Key(MenuWindow(*C.Theme), VK_DOWN);
  Key(MenuWindow(*C.Theme), VK_RETURN);
  EXPECT_TRUE(C.ThemeDark->Checked());
  EXPECT_FALSE(C.ThemeSystem->Checked());
  EXPECT_EQ(lum::ThemeManager->DarkThemeMode(), lum::FXDarkSetting::ForceDark);
  EXPECT_TRUE(lum::ThemeManager->DarkTheme());
  EXPECT_FALSE(Menu->IsShown()); // a handler ran: the chain closed
  EXPECT_EQ(app::ReadThemeChoice(), lum::FXDarkSetting::ForceDark);
  // The window follows the theme, and so does the menu's next opening.
  plat::test::PumpFor(300); // the window's fade to the dark colours
  Form->ContextMenu->Open(-1, -1);
  ASSERT_TRUE(Opened(*Menu));
  EXPECT_EQ(Menu->DrawColors().BackGround(), lum::ThemeManager->SystemColor->BackGroundInterior());
  Shot("context-menu-dark");
  Key(MenuWindow(*Menu), VK_ESCAPE);

  // A new window starts in the remembered theme.
  lum::ThemeManager->SetDarkThemeMode(lum::FXDarkSetting::Auto);
  TForm1 Second(nullptr);
  Second.DoCreate();
  EXPECT_EQ(lum::ThemeManager->DarkThemeMode(), lum::FXDarkSetting::ForceDark);
  EXPECT_TRUE(Second.ContextMenu->ThemeDark->Checked());
}

TEST_F(ContextMenu, CopiesTheTypeAndPathOfTheFileOnScreen) {
  std::random_device Rd;
  const fs::path Dir = fs::temp_directory_path() / ("sigrove-menu-" + std::to_string(Rd()));
  fs::create_directories(Dir);
  const fs::path File = Dir / L"picture.bin";
  const unsigned char Png[16] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D, 'I', 'H', 'D', 'R'};
  std::ofstream(File, std::ios::binary).write(reinterpret_cast<const char*>(Png), sizeof Png);
  Form->OpenFile(File.wstring());
  ASSERT_TRUE(PumpUntil([&] { return Form->File_Loaded->Visible(); }, 5000));

  Form->ContextMenu->Open(-1, -1);
  ASSERT_TRUE(Opened(*Menu));
  auto& C = *Form->ContextMenu;
  EXPECT_TRUE(C.CopyType->Enabled() && C.CopyPath->Enabled() && C.ShowInFolder->Enabled());
  // picture.bin holds a PNG: the menu offers its name.
  EXPECT_TRUE(C.RenameItem->Enabled());
  EXPECT_EQ(C.RenameItem->Text(), L"Rename to picture.png");
  Key(MenuWindow(*Menu), VK_DOWN); // "Copy type"
  Key(MenuWindow(*Menu), VK_RETURN);
  EXPECT_EQ(ClipboardText(), L"png \u2014 Portable Network Graphic");
  Form->ContextMenu->Open(-1, -1);
  ASSERT_TRUE(Opened(*Menu));
  Key(MenuWindow(*Menu), VK_DOWN); // "Copy path"
  Key(MenuWindow(*Menu), VK_RETURN);
  EXPECT_EQ(ClipboardText(), File.wstring());

  // Always on top is a check item that keeps the menu open.
  Form->ContextMenu->Open(-1, -1);
  ASSERT_TRUE(Opened(*Menu));
  for (int I = 0; I < 4; ++I)
    Key(MenuWindow(*Menu), VK_DOWN);
  Key(MenuWindow(*Menu), VK_RETURN);
  EXPECT_TRUE(C.AlwaysOnTop->Checked());
  EXPECT_TRUE(::GetWindowLongW(Form->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_TRUE(Menu->IsShown());
  Form.reset();
  std::error_code Ignored;
  fs::remove_all(Dir, Ignored);
}

} // namespace

// The main window under the system's accessibility settings, switched in the test prefix while a result
// shows: a high-contrast scheme (the window, its title bar, its result and verdict lines and its menu in
// the scheme's colours alone, read back from the screen) and client-area animations turned off (a theme
// change and a menu opening in one step). Every setting is put back afterwards. Runs alone: the settings
// are the whole prefix's.

#include "app/ContextMenu.h"
#include "app/Palette.h"
#include "app/RavovudeUI.h"
#include "controls/Lum.Forms.h"
#include "graphics/Lum.BlurMaterial.h"
#include "platform/win32/Forms_testutil.h"
#include "platform/win32/Imaging.h"
#include "theme/Lum.Probes_testutil.h"
#include "theme/Lum.SystemLook.h"
#include "theme/Lum.ThemeManager.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <vector>

namespace {

namespace fs = std::filesystem;
using plat::MakeColor;
using plat::TColor;
using plat::test::PumpFor;
using plat::test::PumpUntil;

// Windows' "High Contrast Black" scheme.
constexpr int SchemeIndices[] = {COLOR_WINDOW,  COLOR_WINDOWTEXT, COLOR_HIGHLIGHT, COLOR_HIGHLIGHTTEXT,
                                 COLOR_BTNFACE, COLOR_BTNTEXT,    COLOR_GRAYTEXT,  COLOR_HOTLIGHT};
constexpr TColor Black = MakeColor(0, 0, 0), White = MakeColor(255, 255, 255),
                 Highlight = MakeColor(0x1A, 0xEB, 0xFF), GrayText = MakeColor(0x3F, 0xF2, 0x3F),
                 HotLight = MakeColor(0xFF, 0xFF, 0x00);
constexpr COLORREF SchemeValues[] = {Black, White, Highlight, Black, Black, White, GrayText, HotLight};

// A colour on the straight line between two of the scheme's colours (text edges blend two of them).
bool SchemeBlend(TColor C) {
  const TColor Scheme[] = {Black, White, Highlight, GrayText, HotLight};
  auto ch = [](TColor c, int i) { return int((c >> (8 * i)) & 0xFF); };
  for (TColor A : Scheme)
    for (TColor B : Scheme) {
      int span = 0, at = 0;
      for (int i = 0; i < 3; ++i)
        if (std::abs(ch(B, i) - ch(A, i)) > span) {
          span = std::abs(ch(B, i) - ch(A, i));
          at = i;
        }
      const double t = span == 0 ? 0.0 : double(ch(C, at) - ch(A, at)) / (ch(B, at) - ch(A, at));
      if (t < -0.02 || t > 1.02) continue;
      bool onLine = true;
      for (int i = 0; i < 3; ++i)
        onLine = onLine && std::abs(ch(A, i) + t * (ch(B, i) - ch(A, i)) - ch(C, i)) <= 8;
      if (onLine) return true;
    }
  return false;
}

std::unique_ptr<plat::TBitmap> ScreenRect(const plat::TRect& b) {
  auto shot = std::make_unique<plat::TBitmap>(b.Width(), b.Height(), plat::TPixelFormat::pf32bit);
  plat::TWindowDC dc(nullptr);
  ::BitBlt(shot->Canvas().Handle(), 0, 0, b.Width(), b.Height(), dc.Get(), b.Left, b.Top, SRCCOPY);
  return shot;
}

int Count(plat::TBitmap& Shot, TColor Color) {
  int n = 0;
  for (int y = 0; y < Shot.Height(); ++y)
    for (int x = 0; x < Shot.Width(); ++x)
      n += plat::test::PixelOf(Shot, x, y) == Color;
  return n;
}

void Save(plat::TBitmap& Shot, const wchar_t* Name) {
  plat::TPngImage png;
  png.Assign(Shot);
  png.SaveToFile(Name);
}

// Every height the menu's window is given while it shows, from the window's own messages.
std::vector<int>* gHeights = nullptr;
HWND gWatched = nullptr;
LRESULT CALLBACK WatchSizes(int Code, WPARAM W, LPARAM L) {
  const auto* m = reinterpret_cast<const CWPSTRUCT*>(L);
  if (Code == HC_ACTION && gHeights && m->hwnd == gWatched && m->message == WM_WINDOWPOSCHANGED) {
    const auto* pos = reinterpret_cast<const WINDOWPOS*>(m->lParam);
    if (!(pos->flags & SWP_NOSIZE) && ::IsWindowVisible(m->hwnd)) gHeights->push_back(pos->cy);
  }
  return ::CallNextHookEx(nullptr, Code, W, L);
}

class SystemLook : public ::testing::Test {
protected:
  static void SetUpTestSuite() { plat::Application->Initialize(); }

  void SetUp() override {
    for (std::size_t i = 0; i < std::size(SchemeIndices); ++i)
      FSavedColors[i] = ::GetSysColor(SchemeIndices[i]);
    ::SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &FSavedAnimation, 0);
    FTheme.Write([](plat::TRegistry& Reg, const plat::String& Name) {
      const DWORD v = 1;
      Reg.WriteRaw(Name, &v, sizeof v, REG_DWORD);
    });
    lum::ThemeManager->SetDarkThemeMode(lum::FXDarkSetting::Auto);
    ASSERT_TRUE(PumpUntil([] { return !lum::ThemeManager->DarkTheme(); }, 5000));
    std::random_device rd;
    FDir = fs::temp_directory_path() / ("sigrove-look-" + std::to_string(rd()));
    fs::create_directories(FDir);
    Form = std::make_unique<app::TForm1>(nullptr);
    Form->SetPosition(plat::TPosition::poDesigned);
    Form->SetBounds(60, 60, Form->Width(), Form->Height());
    Form->DoCreate();
    Form->Show();
    ASSERT_TRUE(PumpUntil([&] { return Form->Showing(); }));
    plat::Screen->SetCursorPos(plat::TPoint(1, 1));
  }
  void TearDown() override {
    Form.reset();
    PumpFor(50);
    SetHighContrast(false);
    ::SetSysColors(static_cast<int>(std::size(SchemeIndices)), SchemeIndices, FSavedColors.data());
    SetAnimation(FSavedAnimation != FALSE);
    lum::ThemeManager->SystemLookChanged();
    std::error_code ignored;
    fs::remove_all(FDir, ignored);
  }

  // The setting itself, and where Wine, which cannot set it, keeps it.
  void SetHighContrast(bool On) {
    HIGHCONTRASTW hc{};
    hc.cbSize = sizeof hc;
    hc.dwFlags = On ? HCF_HIGHCONTRASTON : 0;
    ::SystemParametersInfoW(SPI_SETHIGHCONTRAST, sizeof hc, &hc, SPIF_UPDATEINIFILE);
    FContrastFlags.Write(
        [&](plat::TRegistry& Reg, const plat::String& Name) { Reg.WriteString(Name, On ? L"127" : L"126"); });
  }
  void SetAnimation(bool On) {
    ::SystemParametersInfoW(SPI_SETCLIENTAREAANIMATION, 0, reinterpret_cast<void*>(static_cast<INT_PTR>(On)),
                            SPIF_UPDATEINIFILE | SPIF_SENDCHANGE);
  }
  void ShowMisnamedJpeg() {
    const fs::path file = FDir / L"photo.png";
    const unsigned char jpeg[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F',
                                  'I',  'F',  0x00, 0x01, 0x01, 0,    0,   1};
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(jpeg), sizeof jpeg);
    Form->OpenFile(file.wstring());
    ASSERT_TRUE(
        PumpUntil([&] { return Form->File_Loaded->Visible() && Form->Verdict_Action->Visible(); }, 5000));
    PumpFor(300);
  }
  TColor TitleBarPixel() {
    plat::TWindowDC dc(nullptr);
    return ::GetPixel(dc.Get(), Form->Left() + Form->Width() / 2,
                      Form->Top() + Form->GetTitlebarHeight() / 2) &
           0xFFFFFF;
  }
  // Opens the context menu from the keyboard and answers the heights its window took while opening.
  std::vector<int> OpenMenuHeights(lum::FXPopupMenu& Menu) {
    std::vector<int> heights;
    gHeights = &heights;
    gWatched = Menu.Form() ? Menu.Form()->Handle() : nullptr;
    HHOOK hook = ::SetWindowsHookExW(WH_CALLWNDPROC, WatchSizes, nullptr, ::GetCurrentThreadId());
    Form->ContextMenu->Open(-1, -1);
    if (!gWatched && Menu.Form()) gWatched = Menu.Form()->Handle(); // made by this first opening
    PumpFor(400);
    ::UnhookWindowsHookEx(hook);
    gHeights = nullptr;
    return heights;
  }

  lum::testing::TSavedRegistryValue FTheme{
      HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
      L"AppsUseLightTheme"};
  lum::testing::TSavedRegistryValue FContrastFlags{HKEY_CURRENT_USER,
                                                   L"Control Panel\\Accessibility\\HighContrast", L"Flags"};
  std::array<COLORREF, std::size(SchemeIndices)> FSavedColors{};
  BOOL FSavedAnimation = TRUE;
  fs::path FDir;
  std::unique_ptr<app::TForm1> Form;
};

TEST_F(SystemLook, HighContrastDrawsWithTheSchemesColoursOnlyAndSwitchesLive) {
  ShowMisnamedJpeg();
  ASSERT_FALSE(lum::ThemeManager->HighContrast());
  const TColor designedName = Form->Label6->Font().Color();
  EXPECT_EQ(designedName, app::DesignedResultName);

  // On: the setting, then the scheme's colours, whose change the system announces with WM_SYSCOLORCHANGE.
  SetHighContrast(true);
  ASSERT_TRUE(::SetSysColors(static_cast<int>(std::size(SchemeIndices)), SchemeIndices, SchemeValues));
  ASSERT_TRUE(PumpUntil([] { return lum::ThemeManager->HighContrast(); }, 3000)) << "no live switch";
  ASSERT_TRUE(PumpUntil([&] { return TitleBarPixel() == Black; }, 3000));
  PumpFor(300);
  ::RedrawWindow(Form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  PumpFor(100);

  // What the screen shows: the scheme's background, text, highlight (the accent line) and link colour,
  // and apart from the pictures (the program's and the file's icons) nothing but those and their blends.
  auto shot = ScreenRect(Form->BoundsRect());
  Save(*shot, L"high-contrast.png");
  const int bar = Form->GetTitlebarHeight();
  EXPECT_EQ(plat::test::PixelOf(*shot, Form->Width() - 20, Form->Height() - 20), Black) << "body";
  EXPECT_GT(Count(*shot, White), 100) << "text in the window text colour";
  EXPECT_GT(Count(*shot, Highlight), 50) << "the accent line in the highlight colour";
  EXPECT_GT(Count(*shot, HotLight), 20) << "the link in the hot-light colour";
  plat::TRect icon = Form->File_Type->BoundsRect();
  icon.Offset(Form->File_Analys->Left(), Form->File_Analys->Top() + bar);
  int foreign = 0;
  for (int y = 0; y < shot->Height(); ++y)
    for (int x = 0; x < shot->Width(); ++x) {
      const bool picture =
          (y < bar && x < bar) || (x >= icon.Left && x < icon.Right && y >= icon.Top && y < icon.Bottom);
      if (!picture && !SchemeBlend(plat::test::PixelOf(*shot, x, y))) ++foreign;
    }
  EXPECT_EQ(foreign, 0) << "pixels in colours outside the scheme (high-contrast.png)";
  EXPECT_EQ(Form->Label6->Font().Color(), White);
  EXPECT_EQ(Form->Verdict_Text->Font().Color(), White);
  EXPECT_EQ(Form->Verdict_Action->LinkColor(), HotLight);
  // No see-through window.
  BYTE alpha = 255;
  DWORD flags = 0;
  if ((::GetWindowLongW(Form->Handle(), GWL_EXSTYLE) & WS_EX_LAYERED) &&
      ::GetLayeredWindowAttributes(Form->Handle(), nullptr, &alpha, &flags) && (flags & LWA_ALPHA)) {
    EXPECT_EQ(alpha, 255);
  }

  // The menu: the plain window colour behind its rows (no picture of the screen, no blur).
  lum::FXPopupMenu& Menu = Form->ContextMenu->Menu();
  OpenMenuHeights(Menu);
  ASSERT_TRUE(Menu.IsShown());
  ASSERT_NE(Menu.Glass(), nullptr);
  EXPECT_EQ(Menu.Glass()->Version(), lum::FXBlurVersion::None);
  auto menuShot = ScreenRect(Menu.Form()->BoundsRect());
  Save(*menuShot, L"high-contrast-menu.png");
  int menuForeign = 0;
  for (int y = 2; y < menuShot->Height() - 2; ++y)
    for (int x = 2; x < menuShot->Width() - 2; ++x)
      menuForeign += !SchemeBlend(plat::test::PixelOf(*menuShot, x, y));
  EXPECT_EQ(menuForeign, 0) << "menu pixels outside the scheme (high-contrast-menu.png)";
  EXPECT_GT(Count(*menuShot, White), 50) << "menu text";
  Menu.CloseMenu(false);
  PumpFor(100);

  // Off again through the settings message alone: the designed look comes back.
  SetHighContrast(false);
  ::SendMessageW(Form->Handle(), WM_SETTINGCHANGE, SPI_SETHIGHCONTRAST, 0);
  EXPECT_FALSE(lum::ThemeManager->HighContrast());
  ASSERT_TRUE(PumpUntil([&] { return TitleBarPixel() == MakeColor(0xF3, 0xF3, 0xF3); }, 3000));
  PumpFor(300);
  EXPECT_EQ(Form->Label6->Font().Color(), designedName);
  auto after = ScreenRect(Form->BoundsRect());
  EXPECT_GT(Count(*after, app::DesignedResultFile), 20) << "the result line in its designed colours";
}

TEST_F(SystemLook, WithoutClientAreaAnimationsThemeChangesAndMenusTakeOneStep) {
  ShowMisnamedJpeg();
  lum::FXPopupMenu& Menu = Form->ContextMenu->Menu();

  // With animations: the menu grows and the theme fades (the test can tell both).
  SetAnimation(true);
  const std::vector<int> growing = OpenMenuHeights(Menu);
  ASSERT_TRUE(Menu.IsShown());
  const int full = Menu.Form()->Height();
  EXPECT_TRUE(std::any_of(growing.begin(), growing.end(), [&](int h) { return h < full; }))
      << "no opening seen";
  Menu.CloseMenu(false);
  PumpFor(100);

  SetAnimation(false);
  ASSERT_FALSE(lum::ClientAreaAnimation());
  const std::vector<int> instant = OpenMenuHeights(Menu);
  ASSERT_TRUE(Menu.IsShown());
  for (int h : instant)
    EXPECT_EQ(h, Menu.Form()->Height()) << "a menu height between closed and open";
  Menu.CloseMenu(false);
  PumpFor(100);

  // Light to dark: the title bar goes from one colour to the other with nothing between, no fade step.
  const int stepsBefore = lum::FXForm::ThemeFadeStepsApplied();
  std::set<TColor> seen;
  FTheme.Write([](plat::TRegistry& Reg, const plat::String& Name) {
    const DWORD v = 0;
    Reg.WriteRaw(Name, &v, sizeof v, REG_DWORD);
  });
  ASSERT_TRUE(PumpUntil(
      [&] {
        seen.insert(TitleBarPixel());
        return lum::ThemeManager->DarkTheme() && TitleBarPixel() == MakeColor(0x20, 0x20, 0x20);
      },
      5000));
  PumpFor(400);
  seen.insert(TitleBarPixel());
  EXPECT_EQ(lum::FXForm::ThemeFadeStepsApplied(), stepsBefore) << "fade steps ran";
  for (TColor c : seen)
    EXPECT_TRUE(c == MakeColor(0xF3, 0xF3, 0xF3) || c == MakeColor(0x20, 0x20, 0x20)) << std::hex << c;

  // Animations back on: the way back fades again.
  SetAnimation(true);
  FTheme.Write([](plat::TRegistry& Reg, const plat::String& Name) {
    const DWORD v = 1;
    Reg.WriteRaw(Name, &v, sizeof v, REG_DWORD);
  });
  ASSERT_TRUE(PumpUntil([&] { return TitleBarPixel() == MakeColor(0xF3, 0xF3, 0xF3); }, 5000));
  PumpFor(300);
  EXPECT_GT(lum::FXForm::ThemeFadeStepsApplied(), stepsBefore);
}

} // namespace

// The main window under a real change of the system's theme: AppsUseLightTheme in the registry is
// flipped while a result shows, and what the screen shows is read back. Runs alone (the setting is
// program-wide for every window of the test prefix).

#include "app/Palette.h"
#include "app/RavovudeUI.h"
#include "platform/win32/Forms_testutil.h"
#include "platform/win32/Imaging.h"
#include "theme/Lum.Probes_testutil.h"
#include "theme/Lum.ThemeManager.h"
#include "theme/Lum.Utilities.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

namespace {

namespace fs = std::filesystem;
using plat::test::PumpFor;
using plat::test::PumpUntil;
using Clock = std::chrono::steady_clock;

constexpr plat::TColor Gray(int V) {
  return plat::MakeColor(V, V, V);
}
constexpr plat::TColor LightBack = Gray(0xF3), DarkBack = Gray(0x20);

class ThemeFlip : public ::testing::Test {
protected:
  static void SetUpTestSuite() { plat::Application->Initialize(); }

  void SetUp() override {
    std::random_device rd;
    FDir = fs::temp_directory_path() / ("sigrove-theme-" + std::to_string(rd()));
    fs::create_directories(FDir);
    SetSystemLight(true);
    lum::ThemeManager->SetDarkThemeMode(lum::FXDarkSetting::Auto);
    ASSERT_TRUE(PumpUntil([] { return !lum::ThemeManager->DarkTheme(); }, 5000));
    Form = std::make_unique<app::TForm1>(nullptr);
    Form->SetPosition(plat::TPosition::poDesigned);
    Form->SetBounds(60, 60, Form->Width(), Form->Height());
    Form->DoCreate();
    Form->Show();
    ASSERT_TRUE(PumpUntil([&] { return Form->Showing(); }));
  }
  void TearDown() override {
    Form.reset();
    PumpFor(50);
    std::error_code ignored;
    fs::remove_all(FDir, ignored);
  }
  void SetSystemLight(bool Light) {
    FTheme.Write([&](plat::TRegistry& Reg, const plat::String& Name) {
      const DWORD v = Light ? 1 : 0;
      Reg.WriteRaw(Name, &v, sizeof v, REG_DWORD);
    });
  }
  // The window as the screen shows it.
  std::unique_ptr<plat::TBitmap> Screen() {
    const plat::TRect b = Form->BoundsRect();
    auto shot = std::make_unique<plat::TBitmap>(b.Width(), b.Height(), plat::TPixelFormat::pf32bit);
    plat::TWindowDC dc(nullptr);
    ::BitBlt(shot->Canvas().Handle(), 0, 0, b.Width(), b.Height(), dc.Get(), b.Left, b.Top, SRCCOPY);
    return shot;
  }
  plat::TColor ScreenPixel(int X, int Y) {
    plat::TWindowDC dc(nullptr);
    const plat::TRect b = Form->BoundsRect();
    return ::GetPixel(dc.Get(), b.Left + X, b.Top + Y) & 0xFFFFFF;
  }
  int Count(plat::TBitmap& Shot, plat::TColor Color) {
    int n = 0;
    for (int y = 0; y < Shot.Height(); ++y)
      for (int x = 0; x < Shot.Width(); ++x)
        n += plat::test::PixelOf(Shot, x, y) == Color;
    return n;
  }
  void ShowResult() {
    const fs::path file = FDir / L"picture.png";
    const unsigned char png[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A,
                                 0,    0,    0,    0x0D, 'I',  'H',  'D',  'R'};
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png), sizeof png);
    Form->OpenFile(file.wstring());
    ASSERT_TRUE(PumpUntil([&] { return Form->File_Loaded->Visible(); }, 5000));
    PumpFor(300);
  }
  // Checks what the screen shows in one mode: title bar, body, the labels' colour, the result line.
  void ExpectShown(bool Dark, const wchar_t* SaveAs) {
    ::RedrawWindow(Form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    PumpFor(100);
    auto shot = Screen();
    plat::TPngImage png;
    png.Assign(*shot);
    png.SaveToFile(SaveAs);
    const plat::TColor back = Dark ? DarkBack : LightBack;
    const int bar = Form->GetTitlebarHeight();
    EXPECT_EQ(plat::test::PixelOf(*shot, Form->Width() / 2, bar / 2), back) << "title bar";
    EXPECT_EQ(plat::test::PixelOf(*shot, Form->Width() - 20, Form->Height() - 20), back) << "body";
    // The labels are drawn in the theme's foreground: its exact colour appears in their text.
    const plat::TColor fore = lum::ThemeManager->SystemColor->ForeGround() & 0xFFFFFF;
    EXPECT_EQ(Form->Label5->Font().Color(), lum::ThemeManager->SystemColor->ForeGround());
    EXPECT_EQ(Form->File_Name->Font().Color(), lum::ThemeManager->SystemColor->ForeGround());
    EXPECT_GT(Count(*shot, fore), 30) << "label text in the foreground colour";
    // The result line in its designed colours in both modes, #6904BB on #202020 too.
    for (plat::TColor c : {plat::MakeColor(0xCE, 0x00, 0xCE), plat::MakeColor(0xFF, 0x00, 0xFF),
                           plat::MakeColor(0x69, 0x04, 0xBB)})
      EXPECT_GT(Count(*shot, c), 20) << "the result line in its colour " << std::hex << c;
  }

  lum::testing::TSavedRegistryValue FTheme{
      HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
      L"AppsUseLightTheme"};
  fs::path FDir;
  std::unique_ptr<app::TForm1> Form;
};

TEST_F(ThemeFlip, TheWindowFollowsTheSystemBetweenLightAndDarkWhileAResultShows) {
  ShowResult();
  ExpectShown(false, L"theme-light.png");

  for (bool Dark : {true, false}) {
    // The latency from the registry write to the fade's last step on the screen: the title bar reaches
    // the new colour only with the fade's end.
    const plat::TColor back = Dark ? DarkBack : LightBack;
    const plat::TColor from = Dark ? LightBack : DarkBack;
    const int bar = Form->GetTitlebarHeight();
    const auto t0 = Clock::now();
    SetSystemLight(!Dark);
    Clock::time_point firstChange{}, done{};
    ASSERT_TRUE(PumpUntil(
        [&] {
          const plat::TColor c = ScreenPixel(Form->Width() / 2, bar / 2);
          if (c != from && firstChange == Clock::time_point{}) firstChange = Clock::now();
          if (c == back && !Form->DrawingLocked()) {
            done = Clock::now();
            return true;
          }
          return false;
        },
        5000));
    const auto ms = [&](Clock::time_point t) {
      return std::chrono::duration_cast<std::chrono::milliseconds>(t - t0).count();
    };
    std::printf("theme flip to %s: first change on screen after %lld ms, last fade step after %lld ms\n",
                Dark ? "dark" : "light", static_cast<long long>(ms(firstChange)),
                static_cast<long long>(ms(done)));
    EXPECT_EQ(lum::ThemeManager->DarkTheme(), Dark);
    PumpFor(300);
    ExpectShown(Dark, Dark ? L"theme-dark.png" : L"theme-light-again.png");
  }
}

} // namespace

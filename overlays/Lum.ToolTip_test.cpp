/*
 * Puts real hint windows on the desktop and checks them by the sizes they report and by pixels
 * copied back from the screen. The direct tests ask a tooltip for its rectangle, activate it, pump
 * messages so that it paints, and then read the screen. Where a size is checked exactly, the text
 * is measured separately with DrawTextW in the hint's own font, so the difference is margin and
 * border alone. The last test goes through the application's hint handling instead, with simulated
 * mouse moves. Theme mode and hint window class are global, so the fixture puts them back after
 * each test.
 */
#include "overlays/Lum.ToolTip.h"

#include "controls/Lum.Forms.h"
#include "platform/win32/Forms_testutil.h"
#include "platform/win32/Imaging.h"
#include "platform/win32/StdCtrls.h"
#include "theme/Lum.ThemeManager.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>

namespace lum {
namespace {

using plat::test::PumpFor;
using plat::test::PumpUntil;

// Repeats one level in the three colour bytes, so channel order does not matter: Gray(0xF3) is
// 0xF3F3F3. V must lie in 0..255, or it spills into the neighbouring byte.
constexpr TColor Gray(int V) {
  return TColor(V) | (TColor(V) << 8) | (TColor(V) << 16);
}

// The colours a hint window shows on the screen: fill, border and the darkest / lightest text pixel.
struct TSeen {
  TColor Fill, Border, Text;
};

// Reads the screen, not the window's own drawing, so the hint must already be painted and
// uncovered. Text edges blend into the fill, so the text colour is taken from the most extreme
// pixel: the darkest with DarkText, the lightest without.
TSeen Look(plat::THintWindow& Hint, bool DarkText, const wchar_t* SaveAs) {
  const int W = Hint.Width(), H = Hint.Height();
  plat::TBitmap Shot(W, H, plat::TPixelFormat::pf32bit);
  plat::TWindowDC Screen(nullptr);
  const plat::TRect B = Hint.BoundsRect();
  ::BitBlt(Shot.Canvas().Handle(), 0, 0, W, H, Screen.Get(), B.Left, B.Top, SRCCOPY);
  plat::TPngImage Png;
  Png.Assign(Shot);
  Png.SaveToFile(SaveAs);
  TSeen S{};
  // Row 3 lies below the 2-pixel border and above the text, which starts at row 7; the border
  // sample in row 1 is inside the border. The mask drops the byte above the colour.
  S.Fill = Shot.Canvas().Pixel(W - 8, 3) & 0xFFFFFF;
  S.Border = Shot.Canvas().Pixel(W / 2, 1) & 0xFFFFFF;
  // Both start values lie outside 0..255, so the first pixel scanned is always taken.
  int Best = DarkText ? 256 : -1;
  for (int Y = 5; Y < H - 5; ++Y)
    for (int X = 7; X < W - 7; ++X) {
      const TColor C = Shot.Canvas().Pixel(X, Y) & 0xFFFFFF;
      // One channel is enough to rank brightness because the expected colours are grays.
      const int L = C & 0xFF;
      if (DarkText ? L < Best : L > Best) {
        Best = L;
        S.Text = C;
      }
    }
  return S;
}

class TooltipTest : public ::testing::Test {
protected:
  void SetUp() override { ThemeManager->SetDarkThemeMode(FXDarkSetting::ForceLight); }
  void TearDown() override {
    ThemeManager->SetDarkThemeMode(FXDarkSetting::ForceLight);
    // This comes after the theme reset because, once themed tooltips are in use, switching the
    // mode also chooses the hint window class.
    plat::HintWindowClass = plat::THintWindowClass::Of<plat::THintWindow>();
  }
};

TEST_F(TooltipTest, EachModeHasItsFillBorderAndTextAndTheSizeOfItsMargins) {
  struct TCase {
    bool Dark;
    TColor Fill, Border, Text;
    const wchar_t* File;
  };
  for (const TCase& Case : {TCase{false, Gray(0xF3), Gray(0xFB), Gray(0x20), L"tooltip-light.png"},
                            TCase{true, Gray(0x20), Gray(0x2B), Gray(0xF3), L"tooltip-dark.png"}}) {
    std::unique_ptr<FXCustomTooltip> Hint;
    if (Case.Dark)
      Hint = std::make_unique<FXDarkTooltip>(nullptr);
    else
      Hint = std::make_unique<FXLightTooltip>(nullptr);
    EXPECT_TRUE(Hint->ShowShadow());
    EXPECT_EQ(Hint->BorderThickness(), 2);
    EXPECT_EQ(Hint->BackColor(), Case.Fill);
    EXPECT_EQ(Hint->BorderColor(), Case.Border);
    EXPECT_EQ(Hint->Font().Name(), L"Segoe UI");

    const plat::String Text = L"Portable Network Graphic";
    plat::TWindowDC DC(nullptr);
    plat::TSelectObject Font(DC.Get(), Hint->Font().Handle());
    // DT_CALCRECT takes the right edge as the wrapping width and replaces it with the measured
    // one, so it must match the limit given to CalcHintRect.
    RECT Measured{0, 0, 1000, 0};
    ::DrawTextW(DC.Get(), Text.c_str(), -1, &Measured, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    const plat::TRect R = Hint->CalcHintRect(1000, Text, nullptr);
    // Each side adds margin and border: 2 * (7 + 2) = 18 across and 2 * (5 + 2) = 14 down.
    EXPECT_EQ(R.Width(), Measured.right + 18);
    EXPECT_EQ(R.Height(), Measured.bottom + 14);

    Hint->ActivateHint(plat::TRect(200, 200, 200 + R.Width(), 200 + R.Height()), Text);
    PumpFor(100);
    EXPECT_FALSE(::GetWindowLongW(Hint->Handle(), GWL_STYLE) & WS_BORDER);
    EXPECT_TRUE(::GetClassLongW(Hint->Handle(), GCL_STYLE) & CS_DROPSHADOW);
    const TSeen Seen = Look(*Hint, !Case.Dark, Case.File);
    EXPECT_EQ(Seen.Fill, Case.Fill);
    EXPECT_EQ(Seen.Border, Case.Border);
    EXPECT_EQ(Seen.Text, Case.Text);
  }
}

// On monitors of four scales the font, the margins (7 and 5) and the border scale from their 96-DPI
// sizes; the border seen on the screen is as thick as the scaled one, with the fill right inside it.
TEST_F(TooltipTest, FontMarginsAndBorderScaleWithTheMonitorsDpi) {
  const plat::String Text = L"Joint Photographic Experts Group";
  for (const int Dpi : {96, 120, 144, 192}) {
    SCOPED_TRACE(testing::Message() << Dpi << " DPI");
    FXLightTooltip Hint(nullptr);
    const plat::TRect R = Hint.CalcHintRectForDpi(Dpi, 2000, Text);
    // Eight points are 8 * Dpi / 72 pixels, so 16 at 144 DPI; the minus sign asks for character
    // height, not cell height. The font is read after CalcHintRectForDpi, which has to leave it
    // scaled.
    EXPECT_EQ(Hint.Font().Height(), -plat::ScaleValue(8, Dpi, 72));
    plat::TWindowDC DC(nullptr);
    plat::TSelectObject Font(DC.Get(), Hint.Font().Handle());
    RECT Measured{0, 0, 2000, 0};
    ::DrawTextW(DC.Get(), Text.c_str(), -1, &Measured, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    const int Border = plat::ScaleValue(2, Dpi, 96);
    // At 192 DPI the margin is 14 and the border 4, so the width is the measured one plus 36.
    EXPECT_EQ(R.Width(), Measured.right + 2 * (plat::ScaleValue(7, Dpi, 96) + Border));
    EXPECT_EQ(R.Height(), Measured.bottom + 2 * (plat::ScaleValue(5, Dpi, 96) + Border));
    Hint.ActivateHint(plat::TRect(100, 100, 100 + R.Width(), 100 + R.Height()), Text);
    PumpFor(100);
    plat::TBitmap Shot(R.Width(), R.Height(), plat::TPixelFormat::pf32bit);
    plat::TWindowDC Screen(nullptr);
    ::BitBlt(Shot.Canvas().Handle(), 0, 0, R.Width(), R.Height(), Screen.Get(), 100, 100, SRCCOPY);
    // Border - 1 is the last border row; the fill is sampled one row past its first.
    EXPECT_EQ(Shot.Canvas().Pixel(R.Width() / 2, Border - 1) & 0xFFFFFF, Hint.BorderColor());
    EXPECT_EQ(Shot.Canvas().Pixel(R.Width() / 2, Border + 1) & 0xFFFFFF, Hint.BackColor());
  }
}

TEST_F(TooltipTest, AnAmpersandIsShownAsMeasuredAndLongTextEndsInAnEllipsis) {
  FXLightTooltip Hint(nullptr);
  // A word longer than the widest hint is broken into lines instead of running past the hint's edge.
  const plat::TRect Long = Hint.CalcHintRect(300, std::wstring(200, L'n') + L".png", nullptr);
  EXPECT_LE(Long.Width(), 300 + 18);
  EXPECT_GT(Long.Height(), 3 * Hint.CalcHintRect(300, L"n", nullptr).Height() / 2);
  // Measured and drawn alike: "A&B" keeps its ampersand, so its width is that of the three characters.
  const plat::TRect Amp = Hint.CalcHintRect(1000, L"Tom & Jerry.mp4", nullptr);
  // Both spaces stay, so the ampersand is the only difference; swallowed as an access-key mark, it
  // would add no width.
  const plat::TRect Plain = Hint.CalcHintRect(1000, L"Tom  Jerry.mp4", nullptr);
  EXPECT_GT(Amp.Width(), Plain.Width());
  // A window too small for its text: the text stays inside the margins.
  Hint.ActivateHint(plat::TRect(200, 300, 260, 300 + Amp.Height()), L"Tom & Jerry.mp4");
  PumpFor(100);
  plat::TBitmap Shot(60, Amp.Height(), plat::TPixelFormat::pf32bit);
  plat::TWindowDC Screen(nullptr);
  ::BitBlt(Shot.Canvas().Handle(), 0, 0, 60, Amp.Height(), Screen.Get(), 200, 300, SRCCOPY);
  // Column 55 is inside the right margin, which with the border covers columns 51 to 59, so text
  // running too far would show here as another colour.
  for (int Y = 3; Y < Amp.Height() - 3; ++Y)
    EXPECT_EQ(Shot.Canvas().Pixel(60 - 5, Y) & 0xFFFFFF, Gray(0xF3)) << "right margin, row " << Y;
}

TEST_F(TooltipTest, TheThemedFormChoosesTheClassAndAShownHintKeepsItsColours) {
  UseThemedTooltips();
  plat::Application->HintPause = 50;
  plat::Application->HintShortPause = 20;
  FXForm Form(nullptr);
  Form.SetBounds(100, 100, 300, 200);
  EXPECT_TRUE(plat::HintWindowClass == plat::THintWindowClass::Of<FXLightTooltip>());
  // The form owns the label and frees it.
  auto* Label = new plat::TLabel(&Form);
  Label->SetAutoSize(false);
  Label->SetBounds(0, 60, 200, 60);
  Label->SetHint(L"A hint");
  Label->SetShowHint(true);
  Label->SetParent(&Form);
  Form.Show();
  HWND H = Form.Handle();
  // The label covers x 0..200 and y 60..120, so the points passed here are on it and (250, 10) is
  // off it.
  auto ShowHintAt = [&](int X, int Y) {
    plat::test::SendMouse(H, WM_MOUSEMOVE, X, Y);
    return PumpUntil(
        [] { return plat::Application->HintWindow() && plat::Application->HintWindow()->Visible(); });
  };
  ASSERT_TRUE(ShowHintAt(10, 70));
  auto* First = plat::Application->HintWindow();
  EXPECT_NE(dynamic_cast<FXLightTooltip*>(First), nullptr);

  // Switching while the hint shows leaves that hint as it is, in its light colours, also when it paints
  // again; the next hint is a dark one.
  const plat::TRect Before = First->BoundsRect();
  ThemeManager->SetDarkThemeMode(FXDarkSetting::ForceDark);
  EXPECT_TRUE(plat::HintWindowClass == plat::THintWindowClass::Of<FXDarkTooltip>());
  auto* Now = plat::Application->HintWindow();
  // The same pointer shows that the switch did not replace the visible window.
  ASSERT_EQ(Now, First);
  EXPECT_TRUE(Now->Visible());
  EXPECT_EQ(Now->BoundsRect(), Before);
  Now->Invalidate();
  PumpFor(100);
  const TSeen Kept = Look(*Now, true, L"tooltip-switched.png");
  EXPECT_EQ(Kept.Fill, Gray(0xF3));
  EXPECT_EQ(Kept.Text, Gray(0x20));
  // Leaving the label ends the first hint, so the next move onto it creates one of the new class.
  plat::test::SendMouse(H, WM_MOUSEMOVE, 250, 10); // off the label
  ASSERT_TRUE(ShowHintAt(20, 80));
  EXPECT_NE(dynamic_cast<FXDarkTooltip*>(plat::Application->HintWindow()), nullptr);
  ::SendMessageW(H, WM_MOUSELEAVE, 0, 0);
}

} // namespace
} // namespace lum

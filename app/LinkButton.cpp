/*
 * Draws a caption as a link and turns Enter or Space into a click. PaintBuffer settles the
 * background first, derives FLinkColor from it and the theme, then draws, so LinkColor reports the
 * colour of the last paint, and 0 before the first. Theme, text, focus and interaction changes
 * call Invalidate and leave the recalculation to that paint. TextWidth and PaintBuffer share PadX
 * and the same text routine, which keeps the measured width in step with the drawing.
 */
#include "app/LinkButton.h"

#include "platform/win32/Handles.h"
#include "platform/win32/TextRuns.h"
#include "theme/Lum.ThemeManager.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace app {

namespace {

// Amount is a percentage: 0 gives From, 100 gives To. Channels are widened to int because the
// difference can be negative: 200 toward 100 at 30 is 200 + (-100 * 30 / 100) = 170.
plat::TColor Mix(plat::TColor From, plat::TColor To, int Amount) noexcept {
  const auto step = [&](std::uint8_t a, std::uint8_t b) {
    return static_cast<std::uint8_t>(a + (static_cast<int>(b) - a) * Amount / 100);
  };
  return plat::MakeColor(step(plat::ColorRed(From), plat::ColorRed(To)),
                         step(plat::ColorGreen(From), plat::ColorGreen(To)),
                         step(plat::ColorBlue(From), plat::ColorBlue(To)));
}

// Room beside the text for the focus line: a third of the font's height, so it scales with the DPI.
int PadX(const plat::TFont& Font) noexcept {
  return std::abs(Font.Height()) / 3;
}

} // namespace

TLinkButton::TLinkButton(plat::TComponent* AOwner) : lum::FXWindowsControl(AOwner) {
  SetTabStop(true);
  SetAutoFocusLine(true);
  SetCursor(plat::TCursor::crHandPoint);
  TextFont().SetHeight(-12);
}

void TLinkButton::UpdateTheme(bool) {
  Invalidate();
}

int TLinkButton::TextWidth() {
  plat::THMemoryDC dc(::CreateCompatibleDC(nullptr));
  // Declared after dc, so it is destroyed first, while the DC still exists.
  plat::TSelectObject font(dc.Get(), TextFont().Handle());
  // Measured as it is drawn, runs of fallback faces included.
  RECT r{0, 0, 0, 0};
  plat::DrawTextLine(dc.Get(), Caption(), r, DT_CALCRECT | DT_NOPREFIX);
  // Padding counts on both sides: at the constructor's height of -12, PadX is 4 and the width
  // grows by 8.
  return static_cast<int>(r.right - r.left) + 2 * PadX(TextFont());
}

int TLinkButton::Padding() {
  return PadX(TextFont());
}

void TLinkButton::PaintBuffer() {
  const plat::TColor back = GetParentBackgroundColor(lum::ThemeManager->SystemColor->BackGround());
  if (Color() != back) SetColor(back);
  DrawBackground();
  if (lum::ThemeManager->HighContrast()) {
    FLinkColor = lum::ThemeManager->HighContrastColors().HotLight;
  } else {
    FLinkColor = ReadableColor(lum::ThemeManager->AccentColor(), back);
    if (Interaction() == lum::FXControlState::Press) FLinkColor = Mix(FLinkColor, back, 30);
  }
  const bool underline = Interaction() != lum::FXControlState::None || Focused();
  plat::TFont font;
  font.Assign(TextFont());
  // The underline goes on a copy, so TextFont keeps its own style.
  font.SetStyle(underline ? plat::TFontStyles(plat::fsUnderline) : plat::TFontStyles(0));
  const HDC dc = Buffer().Handle();
  plat::TSelectObject selected(dc, font.Handle());
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, plat::ColorToRGB(FLinkColor));
  const int padX = PadX(TextFont());
  RECT r{padX, 0, Width() - padX, Height()};
  // The same text path as every label: shaping and right-to-left runs, fallback faces for what the font
  // lacks. The caption comes cut to fit (with "…") from the window.
  plat::DrawTextLine(dc, Caption(), r, DT_LEFT | DT_VCENTER | DT_NOPREFIX);
  lum::FXWindowsControl::PaintBuffer();
}

void TLinkButton::KeyDown(WORD& Key, plat::TShiftState Shift) {
  if ((Key == VK_RETURN || Key == VK_SPACE) && (Shift & (plat::ssCtrl | plat::ssAlt | plat::ssShift)) == 0) {
    // Cleared before Click and kept from the base handler, so the key is used up here. With Ctrl,
    // Alt or Shift held it goes to the base instead.
    Key = 0;
    Click();
    return;
  }
  lum::FXWindowsControl::KeyDown(Key, Shift);
}

void TLinkButton::TextChanged() {
  lum::FXWindowsControl::TextChanged();
  Invalidate();
}

void TLinkButton::DoEnter() {
  lum::FXWindowsControl::DoEnter();
  Invalidate();
}

void TLinkButton::DoExit() {
  lum::FXWindowsControl::DoExit();
  Invalidate();
}

void TLinkButton::InteractionChanged(lum::FXControlState AState) {
  lum::FXWindowsControl::InteractionChanged(AState);
  Invalidate();
}

} // namespace app

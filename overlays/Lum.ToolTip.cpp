/*
 * Sizes and paints hint windows whose colours come from the theme manager. Measuring comes first:
 * it stores the DPI and sets the font height, and painting reuses both, so margins, border and
 * line breaks match the measured rectangle. The light and dark classes only fill in the two
 * colours that the shared painting code reads.
 */
#include "overlays/Lum.ToolTip.h"

#include "controls/Lum.Forms.h"
#include "graphics/Lum.ColorFunctions.h"
#include "graphics/Lum.Graphics.h"
#include "theme/Lum.ThemeManager.h"

#include <windows.h>

#include <algorithm>

namespace lum {

namespace {
constexpr int Roundness = 5;
constexpr int FontPoints = 8;
// Measured and drawn alike: lines break between words, and inside a word longer than a line (a long file
// name shows whole, not past the hint's edge); an ampersand is a character of the text, not a mnemonic.
constexpr UINT TextFlags = DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX;
} // namespace

FXCustomTooltip::FXCustomTooltip(plat::TComponent* AOwner) : plat::THintWindow(AOwner) {
  FShowShadow = true;
  FBorderThickness = 2;
  Font().SetName(L"Segoe UI");
  Font().SetSize(FontPoints);
}

void FXCustomTooltip::CreateParams(plat::TCreateParams& Params) {
  plat::THintWindow::CreateParams(Params);
  // The base call fills Params, so bits are cleared after it. Paint draws the border itself, so
  // the system's must go.
  Params.Style &= ~static_cast<DWORD>(WS_BORDER);
  if (!FShowShadow) Params.ClassStyle &= ~static_cast<UINT>(CS_DROPSHADOW);
}

int FXCustomTooltip::Scaled(int Length) const noexcept {
  return plat::ScaleValue(Length, FDpi, plat::USER_DEFAULT_DPI);
}

void FXCustomTooltip::SetDpi(int Value) {
  // Zero or a negative DPI falls back to the default.
  FDpi = Value > 0 ? Value : plat::USER_DEFAULT_DPI;
  // A negative height asks GDI for character height without internal leading. Points are 1/72
  // inch, so 8 points at 144 DPI give -16.
  Font().SetHeight(-plat::ScaleValue(FontPoints, FDpi, 72));
}

plat::TRect FXCustomTooltip::CalcHintRect(int MaxWidth, const plat::String& AHint, void*) {
  // Shown where the pointer is: measured at that monitor's DPI.
  return CalcHintRectForDpi(plat::Screen->MonitorFromPoint(plat::Screen->CursorPos()).PixelsPerInch, MaxWidth,
                            AHint);
}

plat::TRect FXCustomTooltip::CalcHintRectForDpi(int Dpi, int MaxWidth, const plat::String& AHint) {
  SetDpi(Dpi);
  plat::TWindowDC DC(nullptr);
  // Declared after DC, so it is destroyed first, while the DC still exists.
  plat::TSelectObject Selected(DC.Get(), Font().Handle());
  RECT R{0, 0, MaxWidth, 0};
  ::DrawTextW(DC.Get(), AHint.c_str(), static_cast<int>(AHint.size()), &R, DT_CALCRECT | TextFlags);
  // Added after wrapping, so the result can be wider than MaxWidth. At 192 DPI this adds (14 + 4)
  // * 2 = 36 pixels.
  R.right += (Scaled(TooltipHorizontalMargin) + Scaled(FBorderThickness)) * 2;
  R.bottom += (Scaled(TooltipVerticalMargin) + Scaled(FBorderThickness)) * 2;
  return R;
}

void FXCustomTooltip::Paint() {
  plat::TCanvas& C = Canvas();
  const int W = Width(), H = Height(), T = Scaled(FBorderThickness);
  C.Brush().SetStyle(plat::TBrushStyle::bsSolid);
  C.Brush().SetColor(FBackColor);
  C.FillRect(plat::TRect(0, 0, W, H));
  C.Brush().SetStyle(plat::TBrushStyle::bsClear);
  DrawInsetBorder(C, plat::TRect(0, 0, W, H), FBorderColor, static_cast<std::uint8_t>(std::min(T, 255)),
                  Scaled(Roundness));
  C.Font().Assign(Font());
  C.Font().SetColor(ThemeManager->HighContrast() ? ThemeManager->FSystemToolTip->LightForeGround()
                                                 : ContrastBackgroundColor(FBackColor));
  const int MX = Scaled(TooltipHorizontalMargin), MY = Scaled(TooltipVerticalMargin);
  // Must mirror the insets added in CalcHintRectForDpi, or text would wrap differently than
  // measured.
  plat::TRect Text(MX + T, MY + T, W - MX - T, H - MY - T);
  C.DrawText(Caption(), Text, DT_END_ELLIPSIS | DT_VCENTER | TextFlags);
}

// Empty because Paint draws the whole frame inside the client area.
void FXCustomTooltip::NCPaint(HDC) {}

FXLightTooltip::FXLightTooltip(plat::TComponent* AOwner) : FXCustomTooltip(AOwner) {
  ApplyColor();
}

void FXLightTooltip::ApplyColor() {
  // Colours are copied here, so an existing tooltip keeps them until ApplyColor runs again.
  FBackColor = ThemeManager->FSystemToolTip->LightBackGround();
  FBorderColor = ThemeManager->FSystemToolTip->LightBackGroundInterior();
}

FXDarkTooltip::FXDarkTooltip(plat::TComponent* AOwner) : FXCustomTooltip(AOwner) {
  ApplyColor();
}

void FXDarkTooltip::ApplyColor() {
  FBackColor = ThemeManager->FSystemToolTip->DarkBackGround();
  FBorderColor = ThemeManager->FSystemToolTip->DarkBackGroundInterior();
}

void UseThemedTooltips() {
  SetThemedHintWindowClasses(plat::THintWindowClass::Of<FXLightTooltip>(),
                             plat::THintWindowClass::Of<FXDarkTooltip>());
}

} // namespace lum

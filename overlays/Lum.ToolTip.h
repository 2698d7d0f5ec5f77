#pragma once
// The themed tooltips: a flat rectangle in the theme's tooltip colours with a thin rounded border, the
// system's drop shadow and word-wrapped text. FXLightTooltip and FXDarkTooltip differ only in their
// colours; the themed form picks one of them as the application's hint window class on every theme
// update, so a theme change shows with the next hint. Main thread only.

#include "platform/win32/Forms.h"

#include <cstdint>

namespace lum {

// Text margins inside the border, on each side, at 96 DPI; the border, the corners and the font scale
// alike with the DPI of the monitor the tooltip shows on.
inline constexpr std::uint8_t TooltipHorizontalMargin = 7;
inline constexpr std::uint8_t TooltipVerticalMargin = 5;

class FXCustomTooltip : public plat::THintWindow {
public:
  explicit FXCustomTooltip(plat::TComponent* AOwner);

  // The hint's size: the measured text plus the margins and the border on each side.
  plat::TRect CalcHintRect(int MaxWidth, const plat::String& AHint, void* AData) override;
  // The same at a DPI (CalcHintRect takes the DPI of the monitor under the pointer).
  plat::TRect CalcHintRectForDpi(int Dpi, int MaxWidth, const plat::String& AHint);

  bool ShowShadow() const noexcept { return FShowShadow; }
  std::uint8_t BorderThickness() const noexcept { return FBorderThickness; }
  plat::TColor BorderColor() const noexcept { return FBorderColor; }
  plat::TColor BackColor() const noexcept { return FBackColor; }
  // The DPI the tooltip was last measured for (the monitor under the pointer), and a length at it.
  int Dpi() const noexcept { return FDpi; }
  int Scaled(int Length) const noexcept;
  // Measures and draws for a DPI: the font's height and every length follow it.
  void SetDpi(int Value);

protected:
  void CreateParams(plat::TCreateParams& Params) override;
  void Paint() override;
  void NCPaint(HDC DC) override;

  bool FShowShadow = true;
  std::uint8_t FBorderThickness = 2;
  plat::TColor FBorderColor = 0;
  plat::TColor FBackColor = 0;
  int FDpi = 96;
};

class FXLightTooltip : public FXCustomTooltip {
public:
  explicit FXLightTooltip(plat::TComponent* AOwner);
  // The light fill and border of the theme manager's tooltip colours.
  void ApplyColor();
};

class FXDarkTooltip : public FXCustomTooltip {
public:
  explicit FXDarkTooltip(plat::TComponent* AOwner);
  // The dark fill and border of the theme manager's tooltip colours.
  void ApplyColor();
};

// Names the two tooltips as the hint window classes themed forms choose between (the program's entry
// calls it once, before its first form).
void UseThemedTooltips();

} // namespace lum

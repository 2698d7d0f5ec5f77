#pragma once
// Placing pictures in a box, fitting a text's font to a box, and outlining an area (the Lum pack's rules).
// The bitmap extension ScaledGaussianBlur is the routine of Lum.BlurFunctions, declared there.

#include "platform/Types.h"
#include "graphics/Vex.Graphics.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include "graphics/Lum.BlurFunctions.h"
#endif

namespace plat {
class TCanvas;
class TFont;
class TGraphic;
} // namespace plat

namespace lum {

// The Lum pack takes the same nine modes by the same ordinals (a type of its own, so that a call in either
// pack finds its own DrawModeRects).
enum class TDrawMode : std::uint8_t {
  Fill,
  Fit,
  Stretch,
  Center,
  CenterFill,
  Center3Fill,
  CenterFit,
  Normal,
  Tile
};
static_assert(int(TDrawMode::Tile) == int(vex::TDrawMode::Tile) && int(TDrawMode::CenterFit) == 6);

// The Lum rule: the graphic is placed in Rect itself, then every rectangle of the list is shrunk by Margin
// on every side. A graphic of width or height 0 or less gives an empty list.
std::vector<plat::TRect> DrawModeRects(const plat::TRect& Rect, int GraphicWidth, int GraphicHeight,
                                       TDrawMode Mode, int Margin);

// The font height search of FitFontHeight, on any font: SetHeight changes the font's height (negative:
// character height in pixels) and Measure gives the text's size in the current font. Starting at -10 the
// font grows while the text stays strictly inside MaxWidth x MaxHeight, then shrinks until it is at most
// that size or the height has reached 1. Growth stops at MaxFontHeight, so a box of any size ends the search.
constexpr int MaxFontHeight = -16384;
int FitFontHeight(int MaxWidth, int MaxHeight, const std::function<void(int)>& SetHeight,
                  const std::function<plat::TSize()>& Measure);

// The rectangle DrawInsetBorder outlines for an area of Width x Height at the origin: inset by half the
// pen so that a wide pen stays inside the area. Thickness 1 gives (0, 0, W, H), 2 gives (1, 1, W, H),
// 3 gives (1, 1, W - 1, H - 1).
plat::TRect InsetBorderRect(int Width, int Height, std::uint8_t Thickness) noexcept;

// The icon font's glyphs the pack draws, and the plain characters that stand in for each where no installed
// font holds it (Wine has none of Windows' icon fonts), best first; none for any other character.
inline constexpr wchar_t GlyphCheckMark = 0xE73E, GlyphRadioBullet = 0xE915, GlyphChevronRight = 0xE76C,
                         GlyphOpenFile = 0xE8E5, GlyphFavoriteStar = 0xE734, GlyphWarning = 0xE7BA;
std::wstring_view IconGlyphStandIns(wchar_t Glyph) noexcept;

#ifdef _WIN32
// Glyph when Font draws it, else the first of its stand-ins that Font draws, else Glyph itself: never a
// missing-glyph box where a plain character can say the same.
wchar_t DrawableGlyph(const plat::TFont& Font, wchar_t Glyph);

// Every rectangle of DrawModeRects in turn receives DrawGraphicOpacity at opacity 255.
void DrawGraphicInMode(plat::TCanvas& Canvas, const plat::TRect& Rect, const plat::TGraphic* Graphic,
                       TDrawMode Mode, int Margin);
// As above for a graphic; a missing or empty graphic gives an empty list.
std::vector<plat::TRect> DrawModeRects(const plat::TRect& Rect, const plat::TGraphic* Graphic, TDrawMode Mode,
                                       int Margin);

// The font height (negative: pixels) at which Text fits MaxWidth x MaxHeight, left in Canvas's font. An
// empty text answers 0 and leaves the font alone.
int FitFontHeight(plat::TCanvas& Canvas, const std::wstring& Text, int MaxWidth, int MaxHeight);

// Outlines Rect's size at the canvas's origin with a solid pen of Color and Thickness pixels, the corners
// rounded by Roundness when it is above 0. The canvas's brush fills the shape; Thickness 0 draws nothing.
void DrawInsetBorder(plat::TCanvas& Canvas, const plat::TRect& Rect, plat::TColor Color,
                     std::uint8_t Thickness, int Roundness);
#endif

} // namespace lum

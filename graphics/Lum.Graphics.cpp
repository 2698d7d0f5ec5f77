#include "graphics/Lum.Graphics.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace lum {

namespace {

// Margins are added in 64 bits and brought back here, so a coordinate near the limits of int stops
// there instead of overflowing.
int Clamped(std::int64_t V) noexcept {
  return int(std::clamp<std::int64_t>(V, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

std::vector<plat::TRect> DrawModeRects(const plat::TRect& Rect, int GraphicWidth, int GraphicHeight,
                                       TDrawMode Mode, int Margin) {
  auto List = vex::PlaceInBox(Rect, GraphicWidth, GraphicHeight, vex::TDrawMode(Mode));
  if (Margin != 0)
    for (auto& R : List)
      R = plat::TRect(Clamped(std::int64_t(R.Left) + Margin), Clamped(std::int64_t(R.Top) + Margin),
                      Clamped(std::int64_t(R.Right) - Margin), Clamped(std::int64_t(R.Bottom) - Margin));
  return List;
}

int FitFontHeight(int MaxWidth, int MaxHeight, const std::function<void(int)>& SetHeight,
                  const std::function<plat::TSize()>& Measure) {
  int Height = -10;
  plat::TSize Size;
  do {
    --Height;
    SetHeight(Height);
    Size = Measure();
  } while (Size.cx < MaxWidth && Size.cy < MaxHeight && Height > MaxFontHeight);
  // The step comes before the test, so the height that ended the growth is not kept: if that was
  // -21, then -20 is tried next and returned when it fits. A text that fits at no height ends at
  // 1.
  do {
    ++Height;
    SetHeight(Height);
    Size = Measure();
  } while (!(Size.cx <= MaxWidth && Size.cy <= MaxHeight) && Height < 1);
  return Height;
}

std::wstring_view IconGlyphStandIns(wchar_t Glyph) noexcept {
  switch (Glyph) {
  case GlyphCheckMark:
    return L"\u2713\u2714"; // check marks
  case GlyphRadioBullet:
    return L"\u2022\u25CF"; // bullet, black circle
  case GlyphChevronRight:
    return L"\u203A\u25B8"; // single right-pointing angle, small triangle
  case GlyphOpenFile:
    return L"\u21E9\u2B07\u2193"; // downward arrows
  case GlyphFavoriteStar:
    return L"\u2606\u2605"; // stars
  case GlyphWarning:
    return L"\u26A0!"; // warning sign, exclamation mark
  default:
    return {};
  }
}

plat::TRect InsetBorderRect(int Width, int Height, std::uint8_t Thickness) noexcept {
  const int A = Thickness / 2;
  // An even pen has no middle pixel, so the right and bottom inset is one less: 4 gives A = 2 and
  // B = 1, while 5 gives 2 for both.
  const int B = Thickness % 2 ? A : A - 1;
  return plat::TRect(A, A, Clamped(std::int64_t(Width) - B), Clamped(std::int64_t(Height) - B));
}

} // namespace lum

#include "graphics/Lum.ColorFunctions.h"

#include <array>

namespace lum {

namespace {

constexpr TColor Rgb(int R, int G, int B) noexcept {
  return TColor(R) | (TColor(G) << 8) | (TColor(B) << 16);
}

// Without a Windows session there are no current system colours; these are the stock values of a
// fresh Windows 10 desktop, indexed like GetSysColor.
constexpr std::array<TColor, 31> StockSystemColors = {
    Rgb(200, 200, 200), Rgb(0, 0, 0),       Rgb(153, 180, 209), Rgb(191, 205, 219), Rgb(240, 240, 240),
    Rgb(255, 255, 255), Rgb(100, 100, 100), Rgb(0, 0, 0),       Rgb(0, 0, 0),       Rgb(0, 0, 0),
    Rgb(180, 180, 180), Rgb(244, 247, 252), Rgb(171, 171, 171), Rgb(0, 120, 215),   Rgb(255, 255, 255),
    Rgb(240, 240, 240), Rgb(160, 160, 160), Rgb(109, 109, 109), Rgb(0, 0, 0),       Rgb(0, 0, 0),
    Rgb(255, 255, 255), Rgb(105, 105, 105), Rgb(227, 227, 227), Rgb(0, 0, 0),       Rgb(255, 255, 225),
    Rgb(0, 0, 0),       Rgb(0, 102, 204),   Rgb(185, 209, 234), Rgb(215, 228, 242), Rgb(0, 120, 215),
    Rgb(240, 240, 240)};

} // namespace

TColor ResolveSystemColor(TColor Color) noexcept {
  if ((Color & 0xFF000000u) != 0xFF000000u) return Color & 0x00FFFFFFu;
  const std::size_t Index = Color & 0xFFu;
  // GetSysColor answers black for an index it does not know.
  return Index < StockSystemColors.size() ? StockSystemColors[Index] : 0;
}

} // namespace lum

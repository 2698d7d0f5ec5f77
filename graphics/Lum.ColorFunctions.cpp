/*
 * Splits a colour into integer channels, works on each one alone and packs the results back,
 * clamping so that sums outside 0..255 cannot spill into a neighbouring channel. The title bar set
 * builds on two other functions here: the gray level picks the direction of a shade and the
 * lightening step applies it. No state is kept between calls.
 */
#include "graphics/Lum.ColorFunctions.h"

#include <algorithm>

namespace lum {

namespace {

constexpr int GrayThresholdContrast = 150;
constexpr TColor LightSurface = 15987699; // 243 gray
constexpr TColor DarkSurface = 2105376;   // 32 gray
constexpr int GrayThresholdTitleBar = 100;
constexpr int TitleBarShade = 30;
constexpr int BlendScale = 255;

constexpr int Red(TColor C) noexcept {
  return int(C & 0xFF);
}
constexpr int Green(TColor C) noexcept {
  return int((C >> 8) & 0xFF);
}
constexpr int Blue(TColor C) noexcept {
  return int((C >> 16) & 0xFF);
}
constexpr TColor Rgb(int R, int G, int B) noexcept {
  return TColor(std::clamp(R, 0, 255)) | (TColor(std::clamp(G, 0, 255)) << 8) |
         (TColor(std::clamp(B, 0, 255)) << 16);
}

// From 20 to 10 at 100 the step is -1000 / 255 = -3, giving 17; rounding down would give 16.
int BlendChannel(int From, int To, int Amount) noexcept {
  // C++ integer division truncates toward zero, which keeps each step on From's side.
  return From + ((To - From) * Amount) / BlendScale;
}

} // namespace

TColor AdjustColorLight(TColor Color, int Amount) noexcept {
  // Resolving comes first because the low byte of a system colour is an index, and the shade must
  // not be added to that.
  const TColor C = ResolveSystemColor(Color);
  // Widened so that an extreme Amount cannot overflow before the clamp.
  auto Add = [Amount](int Channel) {
    return int(std::clamp<long long>(static_cast<long long>(Channel) + Amount, 0, 255));
  };
  return Rgb(Add(Red(C)), Add(Green(C)), Add(Blue(C)));
}

int ColorGrayLevel(TColor Color) noexcept {
  return static_cast<int>((double(Red(Color)) + Green(Color) + Blue(Color)) / 3.0);
}

TColor ContrastBackgroundColor(TColor Color) noexcept {
  return ColorGrayLevel(Color) <= GrayThresholdContrast ? LightSurface : DarkSurface;
}

TColor BlendColors(TColor FromColor, TColor ToColor, int Amount) noexcept {
  // The mask keeps the step in 0..255, so 256 acts as 0 and -1 as 255, and no channel can pass its
  // target.
  const int A = Amount & 0xFF;
  return Rgb(BlendChannel(Red(FromColor), Red(ToColor), A), BlendChannel(Green(FromColor), Green(ToColor), A),
             BlendChannel(Blue(FromColor), Blue(ToColor), A));
}

TArgb ColorToArgb(TColor Color, std::uint8_t Alpha) noexcept {
  // Alpha is widened to unsigned before its shift; promoted to int, 0x80 << 24 would not fit.
  return (TArgb(Alpha) << 24) | (TArgb(Red(Color)) << 16) | (TArgb(Green(Color)) << 8) | TArgb(Blue(Color));
}

std::array<TColor, 12> TitleBarColors(TColor Background, TColor Foreground) noexcept {
  const int BackShade = ColorGrayLevel(Background) < GrayThresholdTitleBar ? TitleBarShade : -TitleBarShade;
  const int ForeShade = ColorGrayLevel(Foreground) < GrayThresholdTitleBar ? TitleBarShade : -TitleBarShade;
  // Either 15 or -15. A 243 gray bar with dark text hovers at 243 + 15, clamped to 255, and is
  // pressed at 213.
  const int HalfShade = ForeShade / 2;
  // The hover background moves half a shade the way the foreground does; the pressed background a full
  // shade away from the bar's own lightness.
  return {Background,
          Background,
          Background,
          AdjustColorLight(Background, HalfShade),
          Background,
          AdjustColorLight(Background, BackShade),
          Foreground,
          Foreground,
          AdjustColorLight(Foreground, HalfShade),
          AdjustColorLight(Foreground, ForeShade),
          AdjustColorLight(Foreground, ForeShade),
          AdjustColorLight(Foreground, ForeShade)};
}

} // namespace lum

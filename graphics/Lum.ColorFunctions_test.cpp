/*
 * Checks the colour arithmetic against values worked out by hand, mostly in tables whose rows sit
 * on the edges: clamping, truncation, thresholds and stray top bytes. The checks do not stop at a
 * failure, so one run reports every bad row, and the streamed text names its inputs. System
 * colours are compared with their resolved value, since that depends on the session.
 */
#include "graphics/Lum.ColorFunctions.h"

#include <gtest/gtest.h>

namespace lum {
namespace {

// Does not clamp, unlike the helper in the code under test, so arguments must lie in 0..255 or
// they corrupt the neighbouring channel.
constexpr TColor Rgb(int R, int G, int B) {
  return TColor(R) | (TColor(G) << 8) | (TColor(B) << 16);
}
constexpr TColor SysBtnFace = 0xFF000000u | 15; // stock 240 gray where no session supplies one

TEST(ColorFunctions, AdjustColorLightClampsEachChannel) {
  // The last two rows are the largest and smallest int, which would overflow if added to 100
  // without widening. The smallest is written as a subtraction because 2147483648 does not fit an
  // int.
  struct Case {
    TColor Color;
    int Amount;
    TColor Expected;
  } Cases[] = {
      {Rgb(255, 255, 255), 50, Rgb(255, 255, 255)},
      {Rgb(0, 0, 0), -25, Rgb(0, 0, 0)},
      {Rgb(0, 120, 215), 50, Rgb(50, 170, 255)},
      {Rgb(0, 120, 215), 25, Rgb(25, 145, 240)},
      {Rgb(50, 170, 255), -25, Rgb(25, 145, 230)},
      {Rgb(10, 20, 30), 0, Rgb(10, 20, 30)},
      {0x7F102030u, 0, 0x00102030u}, // a stray top byte is not carried into the result
      {Rgb(100, 100, 100), 2147483647, Rgb(255, 255, 255)},
      {Rgb(100, 100, 100), -2147483647 - 1, Rgb(0, 0, 0)},
  };
  // std::hex stays set on the stream, so std::dec has to precede the amount.
  for (const auto& C : Cases)
    EXPECT_EQ(AdjustColorLight(C.Color, C.Amount), C.Expected)
        << std::hex << C.Color << " by " << std::dec << C.Amount;
}

TEST(ColorFunctions, OnlyAdjustColorLightResolvesSystemColours) {
  const TColor Face = ResolveSystemColor(SysBtnFace);
  EXPECT_EQ(Face & 0xFF000000u, 0u);
  const int R = int(Face & 0xFF);
  // The expectation starts from the red just resolved, with the same upper clamp, so it holds
  // whatever colour the session supplies.
  EXPECT_EQ(AdjustColorLight(SysBtnFace, 5) & 0xFF, TColor(std::min(R + 5, 255)));
  // Gray level and blend read the raw low bytes: index 15 in the red byte, nothing else.
  EXPECT_EQ(ColorGrayLevel(SysBtnFace), 5);
  // At amount 0 the start colour comes back as raw bytes: 15 in red, with the system marker gone.
  EXPECT_EQ(BlendColors(SysBtnFace, Rgb(15, 0, 0), 0), Rgb(15, 0, 0));
  EXPECT_EQ(ResolveSystemColor(Rgb(1, 2, 3)), Rgb(1, 2, 3));
}

// The mean is truncated before the threshold is applied: 150, 151, 151 averages 150.67, counts as
// 150 and still gets the light surface.
TEST(ColorFunctions, GrayLevelAndContrastSurface) {
  struct Case {
    TColor Color;
    int Gray;
    TColor Surface;
  } Cases[] = {
      {Rgb(255, 255, 255), 255, 2105376},  {Rgb(0, 0, 0), 0, 15987699},
      {Rgb(26, 27, 27), 26, 15987699},     {Rgb(1, 1, 2), 1, 15987699},
      {Rgb(150, 150, 150), 150, 15987699}, // exactly at the threshold counts as dark
      {Rgb(150, 151, 151), 150, 15987699}, {Rgb(151, 151, 151), 151, 2105376},
      {Rgb(149, 150, 152), 150, 15987699},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(ColorGrayLevel(C.Color), C.Gray) << std::hex << C.Color;
    EXPECT_EQ(ContrastBackgroundColor(C.Color), C.Surface) << std::hex << C.Color;
  }
}

// The first two rows make the same move in opposite directions: 1000 / 255 truncates to 3 both
// ways, giving 13 and 17. An amount of 51 is exactly a fifth of 255, so 0 rises to 51 while 255
// falls to 204.
TEST(ColorFunctions, BlendTruncatesTowardTheStartColour) {
  struct Case {
    TColor From, To;
    int Amount;
    TColor Expected;
  } Cases[] = {
      {Rgb(10, 10, 10), Rgb(20, 20, 20), 100, Rgb(13, 13, 13)},
      {Rgb(20, 20, 20), Rgb(10, 10, 10), 100, Rgb(17, 17, 17)},
      {Rgb(0, 0, 0), Rgb(255, 255, 255), 128, Rgb(128, 128, 128)},
      {Rgb(255, 255, 255), Rgb(0, 0, 0), 128, Rgb(127, 127, 127)},
      {Rgb(1, 2, 3), Rgb(200, 100, 50), 0, Rgb(1, 2, 3)},
      {Rgb(1, 2, 3), Rgb(200, 100, 50), 255, Rgb(200, 100, 50)},
      {Rgb(1, 2, 3), Rgb(200, 100, 50), 256, Rgb(1, 2, 3)}, // only the low byte counts
      {Rgb(1, 2, 3), Rgb(200, 100, 50), 511, Rgb(200, 100, 50)},
      {Rgb(0, 255, 100), Rgb(255, 0, 100), 51, Rgb(51, 204, 100)}, // channels move independently
      {0xFF000010u, 0x00000020u, 255, 0x00000020u},                // top bytes are dropped
  };
  for (const auto& C : Cases)
    EXPECT_EQ(BlendColors(C.From, C.To, C.Amount), C.Expected)
        << std::hex << C.From << " -> " << C.To << " at " << std::dec << C.Amount;
}

TEST(ColorFunctions, ColorToArgbSwapsRedAndBlue) {
  EXPECT_EQ(ColorToArgb(Rgb(255, 0, 0), 255), 0xFFFF0000u);
  EXPECT_EQ(ColorToArgb(Rgb(0, 0, 255), 0x80), 0x800000FFu);
  EXPECT_EQ(ColorToArgb(Rgb(0x12, 0x34, 0x56), 0), 0x00123456u);
  EXPECT_EQ(ColorToArgb(0xFF563412u, 0x7F), 0x7F123456u); // Color's own top byte never reaches alpha
  EXPECT_EQ(ColorToArgb(Rgb(1, 2, 3)), 0xFF010203u);
}

TEST(ColorFunctions, TitleBarColoursForTheThemeDefaults) {
  // As red, green, blue: the light foreground is 26, 27, 27 and its background 243 gray; the dark
  // pair is white on 32 gray.
  const TColor LightFg = 1776410, LightBg = 15987699, DarkFg = 16777215, DarkBg = 2105376;
  const auto Light = TitleBarColors(LightBg, LightFg);
  const std::array<TColor, 12> LightExpected = {
      LightBg, LightBg, LightBg,         Rgb(255, 255, 255), LightBg,         Rgb(213, 213, 213),
      LightFg, LightFg, Rgb(41, 42, 42), Rgb(56, 57, 57),    Rgb(56, 57, 57), Rgb(56, 57, 57)};
  EXPECT_EQ(Light, LightExpected);

  // White text makes the half shade -15, so the hover background darkens from 32 to 17, while the
  // bar's own gray level lifts the pressed one to 62.
  const auto Dark = TitleBarColors(DarkBg, DarkFg);
  const std::array<TColor, 12> DarkExpected = {DarkBg,
                                               DarkBg,
                                               DarkBg,
                                               Rgb(17, 17, 17),
                                               DarkBg,
                                               Rgb(62, 62, 62),
                                               DarkFg,
                                               DarkFg,
                                               Rgb(240, 240, 240),
                                               Rgb(225, 225, 225),
                                               Rgb(225, 225, 225),
                                               Rgb(225, 225, 225)};
  EXPECT_EQ(Dark, DarkExpected);
}

TEST(ColorFunctions, TitleBarShadeThresholdIsStrict) {
  // Gray level exactly 100 counts as light: the shade is -30 (hover background -15).
  const auto At100 = TitleBarColors(Rgb(100, 100, 100), Rgb(100, 100, 100));
  EXPECT_EQ(At100[3], Rgb(85, 85, 85));
  EXPECT_EQ(At100[5], Rgb(70, 70, 70));
  EXPECT_EQ(At100[9], Rgb(70, 70, 70));
  // One level lower both shades turn positive: the half shade gives 99 + 15 = 114, the full one 99
  // + 30 = 129.
  const auto At99 = TitleBarColors(Rgb(99, 99, 99), Rgb(99, 99, 99));
  EXPECT_EQ(At99[3], Rgb(114, 114, 114));
  EXPECT_EQ(At99[5], Rgb(129, 129, 129));
  EXPECT_EQ(At99[8], Rgb(114, 114, 114));
}

} // namespace
} // namespace lum

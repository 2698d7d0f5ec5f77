#include "app/Palette.h"

#include "graphics/Lum.ColorFunctions.h"
#include "theme/Lum.Colors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace app {
namespace {

using plat::MakeColor;
using plat::TColor;
namespace dc = lum::DefaultColors;

// Hue in degrees of a colour that is not a gray.
double Hue(TColor C) {
  const double r = plat::ColorRed(C), g = plat::ColorGreen(C), b = plat::ColorBlue(C);
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
  double h = mx == r ? std::fmod((g - b) / d, 6.0) : mx == g ? (b - r) / d + 2 : (r - g) / d + 4;
  h *= 60;
  return h < 0 ? h + 360 : h;
}

struct TMode {
  const char* Name;
  bool Dark;
  TColor Back, Interior, Fore, TipFill;
};
const TMode Modes[] = {
    {"light", false, dc::LightBackground, dc::LightBackgroundFocus, dc::LightForeground, dc::LightBackground},
    {"dark", true, dc::DarkBackground, dc::DarkBackgroundFocus, dc::DarkForeground, dc::DarkBackground},
};

// Accents a user may pick (the stock blue and the palette's far ends: yellow, red, green, purple, gray),
// as the theme manager takes them.
const TColor Accents[] = {dc::Accent,
                          MakeColor(0xFF, 0xB9, 0x00),
                          MakeColor(0xE8, 0x11, 0x23),
                          MakeColor(0x10, 0x7C, 0x10),
                          MakeColor(0x88, 0x17, 0x98),
                          MakeColor(0x76, 0x76, 0x76),
                          lum::AdjustColorLight(dc::Accent, 50)};

struct TPair {
  std::string What;
  TColor Text, Back;
  double Need;
};

// Every text the window, its title bar, its menu and its tooltips draw in the designed themes, with the
// background it is drawn on, as the program computes them.
std::vector<TPair> DesignedPairs(const TMode& M) {
  const double body = RequiredContrast(9, false);
  const double large = RequiredContrast(ResultLinePoints, true);
  std::vector<TPair> Pairs;
  for (TColor Back : {M.Back, M.Interior}) {
    const std::string On = Back == M.Back ? " on the background" : " on the interior";
    Pairs.push_back({"labels and caption" + On, M.Fore, Back, body});
    const TResultColors R = ResultLineColors(Back);
    Pairs.push_back({"\"File \"" + On, R.File, Back, large});
    Pairs.push_back({"\"Type: \"" + On, R.Type, Back, large});
    Pairs.push_back({"the short name" + On, R.Name, Back, large});
    Pairs.push_back({"the verdict's caution" + On, CautionColor(M.Dark, Back), Back, body});
    for (TColor Accent : Accents)
      Pairs.push_back(
          {"the link in accent " + std::to_string(Accent) + On, ReadableColor(Accent, Back), Back, body});
  }
  Pairs.push_back({"tooltip text", lum::ContrastBackgroundColor(M.TipFill), M.TipFill, body});
  return Pairs;
}

TEST(TextContrast, EveryDesignedTextReadsInBothModes) {
  for (const TMode& M : Modes)
    for (const TPair& P : DesignedPairs(M))
      EXPECT_GE(ContrastRatio(P.Text, P.Back), P.Need)
          << M.Name << ": " << P.What << std::hex << " #" << P.Text << " on #" << P.Back;
}

// The result line: the design's colours stay where they pass; a colour that falls short in one mode
// keeps its hue, changes in that mode only, and only as far as it must (one step less still fails).
TEST(TextContrast, ResultLineKeepsTheDesignWhereItPasses) {
  struct TCase {
    const char* Name;
    TColor Designed;
    TColor TResultColors::*Field;
    bool ChangesInLight, ChangesInDark;
  };
  const TCase Cases[] = {
      {"File", DesignedResultFile, &TResultColors::File, false, false},
      {"Type", DesignedResultType, &TResultColors::Type, true, false}, // #FF00FF on #F3F3F3: 2.8:1
      {"Name", DesignedResultName, &TResultColors::Name, false, true}, // #6904BB on #202020: 1.8:1
  };
  const double large = RequiredContrast(ResultLinePoints, true);
  EXPECT_EQ(large, 3.0);
  EXPECT_LT(ContrastRatio(DesignedResultName, dc::DarkBackground), 1.9);
  for (const TMode& M : Modes)
    for (const TCase& C : Cases) {
      const TColor Shown = ResultLineColors(M.Back).*C.Field;
      const bool Changes = M.Dark ? C.ChangesInDark : C.ChangesInLight;
      SCOPED_TRACE(std::string(M.Name) + " " + C.Name);
      if (!Changes) {
        EXPECT_EQ(Shown, C.Designed);
        continue;
      }
      EXPECT_NE(Shown, C.Designed);
      EXPECT_NEAR(Hue(Shown), Hue(C.Designed), 2.0);
      // Lighter on the dark background, darker on the light one.
      EXPECT_EQ(lum::ColorGrayLevel(Shown) > lum::ColorGrayLevel(C.Designed), M.Dark);
      EXPECT_GE(ContrastRatio(Shown, M.Back), large);
      EXPECT_LT(ContrastRatio(Shown, M.Back), large + 0.25);
    }
}

TEST(TextContrast, LargeTextIsEighteenPointOrFourteenBold) {
  EXPECT_EQ(RequiredContrast(18, false), 3.0);
  EXPECT_EQ(RequiredContrast(17.5, false), 4.5);
  EXPECT_EQ(RequiredContrast(14, true), 3.0);
  EXPECT_EQ(RequiredContrast(13.5, true), 4.5);
  EXPECT_NEAR(ContrastRatio(MakeColor(0, 0, 0), MakeColor(255, 255, 255)), 21.0, 1e-9);
  // A colour that cannot reach the contrast on a background ends at black or white.
  EXPECT_EQ(ReadableColor(MakeColor(0x80, 0x80, 0x80), MakeColor(0x40, 0x40, 0x40), 21),
            MakeColor(255, 255, 255));
}

} // namespace
} // namespace app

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
  // The result line is left out: it keeps its designed colours in both themes (below).
  const double body = RequiredContrast(9, false);
  std::vector<TPair> Pairs;
  for (TColor Back : {M.Back, M.Interior}) {
    const std::string On = Back == M.Back ? " on the background" : " on the interior";
    Pairs.push_back({"labels and caption" + On, M.Fore, Back, body});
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

// The result line keeps #CE00CE, #FF00FF and #6904BB in the light and the dark theme, also where they
// read poorly (#6904BB on #202020 is 1.8:1); only high contrast gives it the scheme's text colour.
TEST(TextContrast, ResultLineKeepsItsDesignedColoursInBothThemes) {
  EXPECT_LT(ContrastRatio(DesignedResultName, dc::DarkBackground), 1.9);
  for (const TMode& M : Modes) {
    SCOPED_TRACE(M.Name);
    const TResultColors R = ResultLineColors(false, M.Fore);
    EXPECT_EQ(R.File, MakeColor(0xCE, 0x00, 0xCE));
    EXPECT_EQ(R.Type, MakeColor(0xFF, 0x00, 0xFF));
    EXPECT_EQ(R.Name, MakeColor(0x69, 0x04, 0xBB));
  }
  const TResultColors Scheme = ResultLineColors(true, MakeColor(0xFF, 0xFF, 0x00));
  for (TColor C : {Scheme.File, Scheme.Type, Scheme.Name})
    EXPECT_EQ(C, MakeColor(0xFF, 0xFF, 0x00));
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

#include "theme/Lum.SystemLook.h"

#include <gtest/gtest.h>

#include <set>

namespace lum {
namespace {

// Every colour of the sets a high-contrast scheme fills is one of the scheme's, whatever the sets held
// before, and the two modes agree.
TEST(HighContrastColors, SetsHoldTheSchemeOnly) {
  THighContrastColors Scheme;
  Scheme.Window = 0x000000;
  Scheme.WindowText = 0xFFFFFF;
  Scheme.Highlight = 0xFFEB1A;
  Scheme.ButtonFace = 0x101010;
  FXCompleteColorSets Colors, ToolTip;
  FXSingleColorStateSets Gray;
  LoadHighContrastColors(Scheme, Colors, Gray, ToolTip);
  const std::set<TColor> Allowed{Scheme.Window, Scheme.WindowText, Scheme.Highlight, Scheme.ButtonFace};
  for (const FXCompleteColorSets* Set : {&Colors, &ToolTip})
    for (TColor C : {Set->Accent(), Set->LightBackGround(), Set->DarkBackGround(), Set->LightForeGround(),
                     Set->DarkForeGround(), Set->LightBackGroundInterior(), Set->DarkBackGroundInterior()})
      EXPECT_TRUE(Allowed.count(C)) << std::hex << C;
  for (bool Dark : {false, true})
    for (FXControlState S : {FXControlState::None, FXControlState::Hover, FXControlState::Press})
      EXPECT_TRUE(Allowed.count(Gray.GetColor(Dark, S)));
  EXPECT_EQ(Colors.DarkBackGround(), Scheme.Window);
  EXPECT_EQ(Colors.LightForeGround(), Scheme.WindowText);
  EXPECT_EQ(Colors.DarkBackGroundInterior(), Scheme.Window);
  EXPECT_EQ(ToolTip.LightBackGroundInterior(), Scheme.WindowText); // the tooltip's border
  EXPECT_EQ(Colors.Accent(), Scheme.Highlight);
}

} // namespace
} // namespace lum

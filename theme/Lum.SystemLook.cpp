/*
 * Spreads a few high-contrast scheme colours over the theme's colour sets, giving light and dark
 * the same values so that the mode makes no difference.
 */
#include "theme/Lum.SystemLook.h"

namespace lum {

// HighlightText, ButtonText, GrayText and HotLight are not read here. The sets are changed in
// place, so objects that refer to them stay valid.
void LoadHighContrastColors(const THighContrastColors& Scheme, FXCompleteColorSets& Colors,
                            FXSingleColorStateSets& GrayStates, FXCompleteColorSets& ToolTip) {
  for (FXCompleteColorSets* Set : {&Colors, &ToolTip}) {
    Set->SetAccent(Scheme.Highlight);
    Set->SetLightBackGround(Scheme.Window);
    Set->SetDarkBackGround(Scheme.Window);
    Set->SetLightForeGround(Scheme.WindowText);
    Set->SetDarkForeGround(Scheme.WindowText);
  }
  Colors.SetLightBackGroundInterior(Scheme.Window);
  Colors.SetDarkBackGroundInterior(Scheme.Window);
  // A tooltip's interior colour is its border.
  ToolTip.SetLightBackGroundInterior(Scheme.WindowText);
  ToolTip.SetDarkBackGroundInterior(Scheme.WindowText);
  GrayStates.SetAccent(Scheme.Highlight);
  GrayStates.SetLightColor(Scheme.ButtonFace, Scheme.Highlight, Scheme.Highlight);
  GrayStates.SetDarkColor(Scheme.ButtonFace, Scheme.Highlight, Scheme.Highlight);
}

} // namespace lum

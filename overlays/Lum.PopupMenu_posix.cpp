// Without Win32 a menu has no window: it is never shown, and its colours are the light theme's defaults.

#include "overlays/Lum.PopupMenu.h"

namespace lum {

bool FXPopupComponent::IsShown() const {
  return false;
}

void FXPopupComponent::CloseMenu(bool) {}

void FXPopupComponent::ShowPopupWindow(int X, int Y) {
  FDropX = X;
  FDropY = Y;
}

bool FXPopupComponent::ThemeIsDark() {
  return false;
}

void FXPopupComponent::LoadThemeColors(FXColorSet& Colors) {
  Colors.SetBackGround(DefaultColors::LightBackgroundFocus);
  Colors.SetForeGround(DefaultColors::LightForeground);
  Colors.SetAccent(DefaultColors::Accent);
}

void FXPopupComponent::RepaintWindow() {}

void FXPopupComponent::CopyColorsToGlass() {}

} // namespace lum

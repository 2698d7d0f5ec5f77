#pragma once
// TLinkButton: a command shown as a link ("Rename to photo.jpg", "Undo") in the theme's accent colour,
// darkened or lightened until it reads on its background. It takes the focus with Tab (a focus line when
// the keyboard brought it), clicks with Enter, Space or the mouse, and shows the hand cursor; hovered or
// focused, its text is underlined. A text too long for it ends in "…" and is then its hint.
//
// ContrastRatio and ReadableColor are the colour rule it and the window's caution line share.

#include "controls/Lum.Controls.h"
#include "theme/FXControl.h"

namespace app {

// The contrast ratio of two colours by their relative luminance (1 to 21).
double ContrastRatio(plat::TColor A, plat::TColor B) noexcept;
// Color, moved toward black on a light background or toward white on a dark one, only as far as it takes
// to reach MinContrast against Background.
plat::TColor ReadableColor(plat::TColor Color, plat::TColor Background, double MinContrast = 4.5) noexcept;

class TLinkButton : public lum::FXWindowsControl, public lum::FXControl {
public:
  explicit TLinkButton(plat::TComponent* AOwner);

  // The text's colour of the moment.
  plat::TColor LinkColor() const noexcept { return FLinkColor; }
  // The width the whole text takes, padding included.
  int TextWidth();
  // The room beside the text on either side.
  int Padding();

  bool IsContainer() override { return false; }
  void UpdateTheme(bool UpdateChildren) override;
  lum::TColor Background() override { return Color(); }

protected:
  void PaintBuffer() override;
  void KeyDown(WORD& Key, plat::TShiftState Shift) override;
  void TextChanged() override;
  void DoEnter() override;
  void DoExit() override;
  void InteractionChanged(lum::FXControlState AState) override;

private:
  plat::TColor FLinkColor = 0;
};

} // namespace app

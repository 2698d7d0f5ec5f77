#pragma once
// TLinkButton: a command shown as a link ("Rename to photo.jpg", "Undo") in the theme's accent colour,
// darkened or lightened until it reads on its background. It takes the focus with Tab (a focus line when
// the keyboard brought it), clicks with Enter, Space or the mouse, and shows the hand cursor; hovered or
// focused, its text is underlined. A text too long for it ends in "…" and is then its hint.
//
// In high contrast it takes the scheme's hot-light (link) colour instead.

#include "app/Palette.h"
#include "controls/Lum.Controls.h"
#include "theme/FXControl.h"

namespace app {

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

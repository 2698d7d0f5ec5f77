#pragma once
// TPictureHolder: a windowless control that shows one picture (an icon or a PNG) centred in its area,
// shrunk to fit when it is larger, never stretched beyond its own size.

#include "platform/win32/Controls.h"
#include "platform/win32/Imaging.h"

namespace app {

class TPictureHolder : public plat::TGraphicControl {
public:
  explicit TPictureHolder(plat::TComponent* AOwner);
  ~TPictureHolder() override;

  // Changing the picture (or the graphic inside it) repaints the control.
  plat::TPicture& Picture() noexcept { return FPicture; }
  const plat::TPicture& Picture() const noexcept { return FPicture; }

  // Where the picture is drawn, in client coordinates; empty when there is none.
  plat::TRect PictureRect() const;

protected:
  void Paint() override;

private:
  plat::TPicture FPicture;
};

} // namespace app

#pragma once
// The controls gallery: one themed form with every control of the pack as its description shows it. The
// demo program shows it; its tests take screenshots of it in both modes and make and free it many times.

#include "controls/Lum.Controls.h"
#include "controls/Lum.Forms.h"
#include "controls/Lum.Panels.h"
#include "controls/Lum.Progress.h"
#include "controls/Vex.Visual.Image.h"
#include "theme/FXControl.h"

namespace gallery {

// A rounded block of its own colour on its captured background: what the transparency and opacity of the
// control bases look like. Its colour is the block's; the field around it follows the parent's background.
class TSwatch : public lum::FXWindowsControl, public lum::FXControl {
public:
  TSwatch(plat::TWinControl* Parent, plat::TRect Bounds, plat::TColor Block, plat::TRect BlockRect);
  bool IsContainer() override { return false; }
  void UpdateTheme(bool UpdateChildren) override;
  plat::TColor Background() override { return Color(); }

protected:
  void PaintBuffer() override;

private:
  plat::TColor FBlock;
  plat::TRect FBlockRect;
};

class TGalleryForm : public lum::FXForm {
public:
  explicit TGalleryForm(plat::TComponent* AOwner);

  lum::FXPanel* AccentPanel = nullptr;  // the accent line, four progress bars
  lum::FXPanel* ContentPanel = nullptr; // the Content background, the images
  lum::FXProgress* Sliding = nullptr;   // slides from 0 to 100 when shown
  lum::FXProgress* Sweeping = nullptr;  // indeterminate
  lum::FXProgress* Paused = nullptr;
  lum::FXProgress* Failed = nullptr;
  vex::VImage* PngFit = nullptr;  // a PNG with alpha under CenterFit
  vex::VImage* IconFit = nullptr; // an icon, 57 x 57 as in the main window
  vex::VImage* Gif = nullptr;     // an animated GIF
  vex::VImage* Tiles = nullptr;   // the PNG tiled, mirrored
  TSwatch* Lower = nullptr;       // two overlapping transparent controls
  TSwatch* Upper = nullptr;
  TSwatch* HalfSeen = nullptr; // at opacity 128 over the stripes below it
  TSwatch* Stripes = nullptr;
  TSwatch* Focusable = nullptr; // shows the focus line after Tab

  // The place of the PNG's picture inside PngFit, in the form's client coordinates.
  plat::TRect PngPlace() const;

protected:
  void DoShow() override;
};

// The gallery's pictures, made in code.
std::unique_ptr<plat::TPngImage> MakeAlphaPng(int Width, int Height);
std::unique_ptr<plat::TIcon> MakeIcon(int Size);
std::unique_ptr<plat::TGIFImage> MakeGif();

} // namespace gallery

#pragma once
// Shared by the control tests: a bare form at a known place, and a windowed control of the pack that
// paints a coloured block over its captured background.

#include "controls/Lum.Controls.h"
#include "platform/win32/Forms.h"
#include "platform/win32/Forms_testutil.h"
#include "platform/win32/SysWin.h"

#include <memory>

namespace lum::test {

// GDI+ for the drawing helpers, for the whole test program.
inline plat::TGdiPlusToken& GdiPlus() {
  static plat::TGdiPlusToken Token;
  return Token;
}

inline std::unique_ptr<plat::TForm> MakeForm(int W = 300, int H = 200, plat::TColor Color = plat::clWhite) {
  (void)GdiPlus();
  auto Form = std::make_unique<plat::TForm>(nullptr);
  Form->SetBorderStyle(plat::TFormBorderStyle::bsNone);
  Form->SetBounds(0, 0, W, H);
  Form->SetColor(Color);
  return Form;
}

// Fills Block (in its own coordinates) with Fill over the captured background.
class TBlockControl : public FXWindowsControl {
public:
  TBlockControl(plat::TWinControl* Parent, plat::TRect Bounds, plat::TColor Fill, plat::TRect Block)
      : TBlockControl(Parent, Parent, Bounds, Fill, Block) {}
  // Owned by Owner (or by nothing), placed on Parent (when given).
  TBlockControl(plat::TComponent* Owner, plat::TWinControl* Parent, plat::TRect Bounds, plat::TColor Fill,
                plat::TRect Block)
      : FXWindowsControl(Owner), FFill(Fill), FBlock(Block) {
    if (Parent) SetParent(Parent);
    SetBoundsRect(Bounds);
  }
  void SetFill(plat::TColor Fill) {
    FFill = Fill;
    Invalidate();
  }
  int Paints = 0;
  using FXWindowsControl::CaptureBackground;

protected:
  void PaintBuffer() override {
    ++Paints;
    DrawBackground();
    Buffer().Brush().SetStyle(plat::TBrushStyle::bsSolid);
    Buffer().Brush().SetColor(FFill);
    Buffer().FillRect(FBlock);
    FXWindowsControl::PaintBuffer();
  }

private:
  plat::TColor FFill;
  plat::TRect FBlock;
};

} // namespace lum::test

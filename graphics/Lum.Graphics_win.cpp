#include "graphics/Lum.Graphics.h"

#include "graphics/Lum.VarHelpers.h"
#include "platform/win32/Graphics.h"

namespace lum {

std::vector<plat::TRect> DrawModeRects(const plat::TRect& Rect, const plat::TGraphic* Graphic, TDrawMode Mode,
                                       int Margin) {
  if (!Graphic || Graphic->Empty()) return {};
  return DrawModeRects(Rect, Graphic->Width(), Graphic->Height(), Mode, Margin);
}

void DrawGraphicInMode(plat::TCanvas& Canvas, const plat::TRect& Rect, const plat::TGraphic* Graphic,
                       TDrawMode Mode, int Margin) {
  for (const auto& R : DrawModeRects(Rect, Graphic, Mode, Margin)) DrawGraphicOpacity(Canvas, R, Graphic, 255);
}

int FitFontHeight(plat::TCanvas& Canvas, const std::wstring& Text, int MaxWidth, int MaxHeight) {
  if (Text.empty()) return 0;
  return FitFontHeight(
      MaxWidth, MaxHeight, [&](int Height) { Canvas.Font().SetHeight(Height); },
      [&] { return Canvas.TextExtent(Text); });
}

void DrawInsetBorder(plat::TCanvas& Canvas, const plat::TRect& Rect, plat::TColor Color, std::uint8_t Thickness,
                     int Roundness) {
  if (Thickness == 0) return;
  auto& Pen = Canvas.Pen();
  Pen.SetStyle(plat::TPenStyle::psSolid);
  Pen.SetColor(Color);
  Pen.SetWidth(Thickness);
  const plat::TRect R = InsetBorderRect(Rect.Width(), Rect.Height(), Thickness);
  if (Roundness <= 0)
    Canvas.Rectangle(R);
  else
    Canvas.RoundRect(R, Roundness, Roundness);
}

} // namespace lum

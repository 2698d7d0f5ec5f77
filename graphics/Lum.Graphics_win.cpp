#include "graphics/Lum.Graphics.h"

#include "graphics/Lum.VarHelpers.h"
#include "platform/win32/Graphics.h"
#include "platform/win32/Handles.h"

#include <windows.h>

namespace lum {

std::vector<plat::TRect> DrawModeRects(const plat::TRect& Rect, const plat::TGraphic* Graphic, TDrawMode Mode,
                                       int Margin) {
  if (!Graphic || Graphic->Empty()) return {};
  return DrawModeRects(Rect, Graphic->Width(), Graphic->Height(), Mode, Margin);
}

void DrawGraphicInMode(plat::TCanvas& Canvas, const plat::TRect& Rect, const plat::TGraphic* Graphic,
                       TDrawMode Mode, int Margin) {
  for (const auto& R : DrawModeRects(Rect, Graphic, Mode, Margin))
    DrawGraphicOpacity(Canvas, R, Graphic, 255);
}

wchar_t DrawableGlyph(const plat::TFont& Font, wchar_t Glyph) {
  // Asked on every paint of a menu or an icon: the font's answer is kept per face, style and glyph.
  struct TAnswer {
    plat::String Face;
    plat::TFontStyles Style;
    wchar_t Glyph, Drawn;
  };
  // One list per thread needs no lock. Entries are never removed, so an answer holds for the life
  // of the thread.
  thread_local std::vector<TAnswer> Answers;
  for (const TAnswer& A : Answers)
    if (A.Glyph == Glyph && A.Style == Font.Style() && A.Face == Font.Name()) return A.Drawn;
  plat::THMemoryDC DC(::CreateCompatibleDC(nullptr));
  // Without a DC the font cannot be asked. Nothing is stored, so the next call tries again.
  if (!DC) return Glyph;
  plat::TSelectObject Selected(DC.Get(), Font.Handle());
  const auto Draws = [&](wchar_t C) {
    WORD Index = 0;
    // With this flag GDI answers 0xFFFF for a character the font lacks.
    return ::GetGlyphIndicesW(DC.Get(), &C, 1, &Index, GGI_MARK_NONEXISTING_GLYPHS) == 1 && Index != 0xFFFF;
  };
  wchar_t Drawn = Glyph;
  if (!Draws(Glyph))
    for (const wchar_t StandIn : IconGlyphStandIns(Glyph))
      if (Draws(StandIn)) {
        Drawn = StandIn;
        break;
      }
  Answers.push_back({Font.Name(), Font.Style(), Glyph, Drawn});
  return Drawn;
}

int FitFontHeight(plat::TCanvas& Canvas, const std::wstring& Text, int MaxWidth, int MaxHeight) {
  if (Text.empty()) return 0;
  // Both callbacks work on Canvas's font, so each measurement sees the height just set.
  return FitFontHeight(
      MaxWidth, MaxHeight, [&](int Height) { Canvas.Font().SetHeight(Height); },
      [&] { return Canvas.TextExtent(Text); });
}

void DrawInsetBorder(plat::TCanvas& Canvas, const plat::TRect& Rect, plat::TColor Color,
                     std::uint8_t Thickness, int Roundness) {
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

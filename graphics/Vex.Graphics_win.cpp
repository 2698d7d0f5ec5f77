/*
 * Reduces a graphic to its size for the portable overload; the null test must come before Empty is
 * called.
 */
#include "graphics/Vex.Graphics.h"

#include "platform/win32/Graphics.h"

namespace vex {

std::vector<plat::TRect> DrawModeRects(const plat::TRect& Rect, const plat::TGraphic* Graphic, TDrawMode Mode,
                                       int Margin) {
  if (!Graphic || Graphic->Empty()) return {};
  return DrawModeRects(Rect, Graphic->Width(), Graphic->Height(), Mode, Margin);
}

} // namespace vex

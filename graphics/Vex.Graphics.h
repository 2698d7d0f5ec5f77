#pragma once
// Where a picture goes inside a box under a draw mode (the Vex pack's placement rule).

#include "platform/Types.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace plat {
class TGraphic;
}

namespace vex {

enum class TDrawMode : std::uint8_t {
  Fill,        // covers the box, anchored at its top-left corner
  Fit,         // fits inside the box, anchored at its top-left corner
  Stretch,     // the box itself
  Center,      // natural size, centred
  CenterFill,  // covers the box, centred
  Center3Fill, // covers the box, a third of the overhang cut on the left and top
  CenterFit,   // fits inside the box, centred
  Normal,      // natural size at the box's top-left corner
  Tile         // natural size, repeated from the top-left corner over the box
};

// The most rectangles Tile answers: 2^23, which covers a whole 3840 x 2160 screen with a 1-pixel graphic.
// Only a graphic of one pixel or two over a box larger than that loses its last rows.
constexpr std::size_t MaxTiles = std::size_t(1) << 23;

// The rectangles, in drawing order, into each of which a graphic of GraphicWidth x GraphicHeight is drawn
// stretched so that it lies in Box as Mode says. A graphic of width or height 0 or less gives no rectangle.
// Coordinates that would leave the range of int are held at its ends.
std::vector<plat::TRect> PlaceInBox(const plat::TRect& Box, int GraphicWidth, int GraphicHeight,
                                    TDrawMode Mode);

// The Vex rule: the box is first shrunk by Margin on every side, then the graphic is placed in it.
std::vector<plat::TRect> DrawModeRects(const plat::TRect& Rect, int GraphicWidth, int GraphicHeight,
                                       TDrawMode Mode, int Margin);

#ifdef _WIN32
// As above for a graphic; a missing or empty graphic gives no rectangle.
std::vector<plat::TRect> DrawModeRects(const plat::TRect& Rect, const plat::TGraphic* Graphic, TDrawMode Mode,
                                       int Margin);
#endif

} // namespace vex

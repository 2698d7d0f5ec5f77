#pragma once
// TRoundedRect: the shape the rounded-rectangle routines draw. It belongs with the controls' common types
// (Lum.Types re-exports it), but the drawing layer below the controls needs it first, so it lives here.

#include "platform/Types.h"

#include <cstdint>

namespace lum {

struct TRoundedRect {
  plat::TRect Rect;
  // Each corner size is the width and height of the square box of that corner's elliptic arc: a diameter,
  // so a corner size equal to the rectangle's height gives a half-circle end. 0 gives a square corner.
  int CornerTopLeft = 0;
  int CornerTopRight = 0;
  int CornerBottomLeft = 0;
  int CornerBottomRight = 0;

  constexpr TRoundedRect() noexcept = default;
  // All four corners of size Corner.
  constexpr TRoundedRect(const plat::TRect& R, int Corner) noexcept
      : Rect(R), CornerTopLeft(Corner), CornerTopRight(Corner), CornerBottomLeft(Corner),
        CornerBottomRight(Corner) {}
  // All four corners of size (X + Y) div 2.
  constexpr TRoundedRect(const plat::TRect& R, int X, int Y) noexcept
      : TRoundedRect(R, int((std::int64_t(X) + Y) / 2)) {}

  constexpr int Left() const noexcept { return Rect.Left; }
  constexpr int Top() const noexcept { return Rect.Top; }
  constexpr int Width() const noexcept { return Rect.Width(); }
  constexpr int Height() const noexcept { return Rect.Height(); }
  constexpr void Offset(int dx, int dy) noexcept { Rect.Offset(dx, dy); }
  constexpr bool operator==(const TRoundedRect&) const noexcept = default;
};

} // namespace lum

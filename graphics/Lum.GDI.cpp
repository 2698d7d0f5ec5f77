/*
 * Works out, without drawing, where a rounded rectangle's corner arcs lie and how large a bitmap
 * must be to hold the shape and its pen.
 */
#include "graphics/Lum.GDI.h"

#include <algorithm>

namespace lum {

std::array<TCornerArc, 4> RoundRectArcs(const TRoundedRect& R) noexcept {
  const int L = R.Rect.Left, T = R.Rect.Top, Rt = R.Rect.Right, B = R.Rect.Bottom;
  // A negative corner counts as 0: a square corner, whose box is the corner point itself.
  const int Tl = std::max(R.CornerTopLeft, 0), Tr = std::max(R.CornerTopRight, 0);
  const int Br = std::max(R.CornerBottomRight, 0), Bl = std::max(R.CornerBottomLeft, 0);
  return {{
      {L, T, Tl, 180, 90},
      {Rt - Tr, T, Tr, 270, 90},
      {Rt - Br, B - Br, Br, 0, 90},
      {L, B - Bl, Bl, 90, 90},
  }};
}

TRoundRectBitmap RoundRectThroughBitmap(const TRoundedRect& R, bool HasPen, float PenWidth) noexcept {
  // The bounds keep the cast to int defined, and NaN fails them and gives 0. A pen of 2.5 gives 2,
  // so a 10 x 10 shape gets a 14 x 14 bitmap.
  const int W = HasPen && PenWidth > 0 && PenWidth < 65536 ? int(PenWidth) : 0;
  TRoundRectBitmap B;
  B.Width = R.Width() + 2 * W;
  B.Height = R.Height() + 2 * W;
  B.Local = R;
  B.Local.Offset(W - R.Left(), W - R.Top());
  B.At = plat::TPoint(R.Left() - W, R.Top() - W);
  return B;
}

} // namespace lum

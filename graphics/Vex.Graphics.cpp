/*
 * Works out target rectangles for a graphic by arithmetic alone. DrawModeRects shrinks the box and
 * hands it to PlaceInBox, which chooses by mode: the modes that keep the aspect ratio start from
 * Scaled, and the centred ones among them then shift its result with Move. Coordinates are summed
 * in 64 bits and brought back by Clamped, so extreme values stick at int's ends instead of
 * wrapping.
 */
#include "graphics/Vex.Graphics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vex {

namespace {

using plat::TRect;

constexpr std::int64_t IntMin = std::numeric_limits<int>::min();
constexpr std::int64_t IntMax = std::numeric_limits<int>::max();

int Clamped(std::int64_t V) noexcept {
  return int(std::clamp(V, IntMin, IntMax));
}

// A quotient stored into an integer: truncated towards zero, held inside int's range.
int Trunc(double V) noexcept {
  // Only NaN differs from itself; clamping would let it through, and converting it to int is
  // undefined.
  if (!(V == V)) return 0;
  return int(std::clamp(std::trunc(V), double(IntMin), double(IntMax)));
}

TRect MakeRect(std::int64_t L, std::int64_t T, std::int64_t R, std::int64_t B) noexcept {
  return TRect(Clamped(L), Clamped(T), Clamped(R), Clamped(B));
}

std::int64_t Width(const TRect& R) noexcept {
  return std::int64_t(R.Right) - R.Left;
}
std::int64_t Height(const TRect& R) noexcept {
  return std::int64_t(R.Bottom) - R.Top;
}

void Move(TRect& R, std::int64_t Dx, std::int64_t Dy) noexcept {
  R = MakeRect(R.Left + Dx, R.Top + Dy, R.Right + Dx, R.Bottom + Dy);
}

// Fill and Fit: the box with one side cut or stretched so the graphic keeps its aspect ratio. Cover picks
// the rectangle that covers the box (Fill), otherwise the one that fits inside it (Fit).
TRect Scaled(const TRect& Box, int Gw, int Gh, bool Cover) noexcept {
  TRect R = Box;
  const double W = double(Width(Box)), H = double(Height(Box));
  // S is the graphic's height at the box's full width. For a 40 x 40 graphic in a 100 x 50 box S
  // is 100: Cover extends the bottom to give 100 x 100, while Fit cuts the right side to give 50 x
  // 50.
  const double S = W / Gw * Gh;
  if (Cover ? S < H : S > H)
    R.Right = Clamped(std::int64_t(R.Left) + Trunc(H / Gh * Gw));
  else
    R.Bottom = Clamped(std::int64_t(R.Top) + Trunc(S));
  return R;
}

std::vector<TRect> Tiles(const TRect& Box, int Gw, int Gh) {
  std::vector<TRect> List;
  // Rounded up, so a part tile still counts: width 100 with Gw 40 gives 3. An empty box still gets
  // one tile.
  const std::int64_t Cols = std::max<std::int64_t>(1, (Width(Box) + Gw - 1) / Gw);
  const std::int64_t Rows = std::max<std::int64_t>(1, (Height(Box) + Gh - 1) / Gh);
  // Whole rows are dropped from the bottom to stay within MaxTiles: 4096 columns leave room for
  // 2048 rows.
  const std::int64_t KeptRows =
      std::min<std::int64_t>(Rows, std::max<std::int64_t>(1, std::int64_t(MaxTiles) / Cols));
  const std::int64_t KeptCols = std::min<std::int64_t>(Cols, std::int64_t(MaxTiles));
  List.reserve(std::size_t(KeptRows * KeptCols));
  for (std::int64_t Row = 0; Row < KeptRows; ++Row) {
    const std::int64_t Y = Box.Top + Row * Gh;
    for (std::int64_t Col = 0; Col < KeptCols; ++Col) {
      const std::int64_t X = Box.Left + Col * Gw;
      List.push_back(MakeRect(X, Y, X + Gw, Y + Gh));
    }
  }
  return List;
}

} // namespace

std::vector<TRect> PlaceInBox(const TRect& Box, int Gw, int Gh, TDrawMode Mode) {
  // The divisions by Gw and Gh below rely on this test.
  if (Gw <= 0 || Gh <= 0) return {};
  const std::int64_t W = Width(Box), H = Height(Box);
  TRect R = Box;
  switch (Mode) {
  case TDrawMode::Fill:
    R = Scaled(Box, Gw, Gh, true);
    break;
  case TDrawMode::Fit:
    R = Scaled(Box, Gw, Gh, false);
    break;
  case TDrawMode::Stretch:
    break;
  case TDrawMode::Center: {
    const std::int64_t Cx = (std::int64_t(Box.Left) + Box.Right) / 2;
    const std::int64_t Cy = (std::int64_t(Box.Top) + Box.Bottom) / 2;
    R = MakeRect(Cx - Gw / 2, Cy - Gh / 2, Cx + Gw / 2, Cy + Gh / 2);
    break;
  }
  case TDrawMode::CenterFill:
  case TDrawMode::Center3Fill: {
    const int Div = Mode == TDrawMode::CenterFill ? 2 : 3;
    R = Scaled(Box, Gw, Gh, true);
    // With an overhang of 50, CenterFill moves the rectangle back by 25 and Center3Fill by 16.
    Move(R, -((Width(R) - W) / Div), -((Height(R) - H) / Div));
    break;
  }
  case TDrawMode::CenterFit:
    R = Scaled(Box, Gw, Gh, false);
    Move(R, (W - Width(R)) / 2, (H - Height(R)) / 2);
    break;
  case TDrawMode::Normal:
    R = MakeRect(Box.Left, Box.Top, std::int64_t(Box.Left) + Gw, std::int64_t(Box.Top) + Gh);
    break;
  case TDrawMode::Tile:
    return Tiles(Box, Gw, Gh);
  }
  return {R};
}

std::vector<TRect> DrawModeRects(const TRect& Rect, int GraphicWidth, int GraphicHeight, TDrawMode Mode,
                                 int Margin) {
  const std::int64_t M = Margin;
  return PlaceInBox(MakeRect(Rect.Left + M, Rect.Top + M, Rect.Right - M, Rect.Bottom - M), GraphicWidth,
                    GraphicHeight, Mode);
}

} // namespace vex

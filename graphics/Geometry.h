#pragma once
// The platform's colour, point and rectangle for the portable arithmetic of the graphics layer. On Windows
// they are the form library's own (platform/win32/Graphics.h); elsewhere the same plain values are declared
// here, with the same names and members, so the arithmetic is one text for both builds.

#ifdef _WIN32
#include "platform/win32/Graphics.h"
#else
#include <cstdint>

namespace plat {

// Red in the low byte, then green, then blue.
using TColor = std::uint32_t;

struct TPoint {
  int X = 0;
  int Y = 0;
  constexpr TPoint() noexcept = default;
  constexpr TPoint(int x, int y) noexcept : X(x), Y(y) {}
  constexpr bool operator==(const TPoint&) const noexcept = default;
};

struct TSize {
  int cx = 0;
  int cy = 0;
  constexpr bool operator==(const TSize&) const noexcept = default;
};

struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;

  constexpr TRect() noexcept = default;
  constexpr TRect(int l, int t, int r, int b) noexcept : Left(l), Top(t), Right(r), Bottom(b) {}
  constexpr int Width() const noexcept { return Right - Left; }
  constexpr int Height() const noexcept { return Bottom - Top; }
  constexpr bool IsEmpty() const noexcept { return Right <= Left || Bottom <= Top; }
  constexpr void Offset(int dx, int dy) noexcept {
    Left += dx;
    Right += dx;
    Top += dy;
    Bottom += dy;
  }
  constexpr void Inflate(int dx, int dy) noexcept {
    Left -= dx;
    Right += dx;
    Top -= dy;
    Bottom += dy;
  }
  constexpr bool operator==(const TRect&) const noexcept = default;
};

constexpr TRect Rect(int l, int t, int r, int b) noexcept {
  return TRect(l, t, r, b);
}
constexpr TRect Bounds(int l, int t, int w, int h) noexcept {
  return TRect(l, t, l + w, t + h);
}

} // namespace plat
#endif

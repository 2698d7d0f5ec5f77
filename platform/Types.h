#pragma once
// The plain value types every layer shares: colours, points, sizes, rectangles, and the sender of events.
//
// They carry no system handle, so the portable layers (colour arithmetic, layout, the theme's logic) use
// them as the windows and controls do. On Windows the geometry converts to and from POINT and RECT; those
// conversions are defined by platform/win32/Graphics.h, the header that brings in the system's types.

#include <cstdint>
#include <functional>

#ifdef _WIN32
struct tagPOINT;
struct tagRECT;
#endif

namespace plat {

// ---- Colours -------------------------------------------------------------------------------------------

// Red in the low byte, then green, then blue. A top byte of 0xFF marks a system colour whose low byte is a
// system colour index; ColorToRGB (Win32) resolves it.
using TColor = std::uint32_t;

constexpr TColor MakeColor(std::uint8_t r, std::uint8_t g, std::uint8_t b) noexcept {
  return TColor(r) | (TColor(g) << 8) | (TColor(b) << 16);
}
constexpr std::uint8_t ColorRed(TColor c) noexcept {
  return std::uint8_t(c & 0xFF);
}
constexpr std::uint8_t ColorGreen(TColor c) noexcept {
  return std::uint8_t((c >> 8) & 0xFF);
}
constexpr std::uint8_t ColorBlue(TColor c) noexcept {
  return std::uint8_t((c >> 16) & 0xFF);
}
constexpr bool IsSystemColor(TColor c) noexcept {
  return (c & 0xFF000000u) == 0xFF000000u;
}

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

// ---- Geometry ------------------------------------------------------------------------------------------

struct TPoint {
  int X = 0;
  int Y = 0;
  constexpr TPoint() noexcept = default;
  constexpr TPoint(int x, int y) noexcept : X(x), Y(y) {}
#ifdef _WIN32
  constexpr TPoint(const tagPOINT& p) noexcept;
  constexpr operator tagPOINT() const noexcept;
#endif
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
  constexpr TRect(TPoint topLeft, TPoint bottomRight) noexcept
      : Left(topLeft.X), Top(topLeft.Y), Right(bottomRight.X), Bottom(bottomRight.Y) {}
#ifdef _WIN32
  constexpr TRect(const tagRECT& r) noexcept;
  constexpr operator tagRECT() const noexcept;
#endif

  constexpr int Width() const noexcept {
    return Right - Left;
  }
  constexpr int Height() const noexcept {
    return Bottom - Top;
  }
  constexpr void SetWidth(int w) noexcept {
    Right = Left + w;
  }
  constexpr void SetHeight(int h) noexcept {
    Bottom = Top + h;
  }
  constexpr TPoint TopLeft() const noexcept {
    return {Left, Top};
  }
  constexpr TPoint BottomRight() const noexcept {
    return {Right, Bottom};
  }
  constexpr TPoint CenterPoint() const noexcept {
    return {(Left + Right) / 2, (Top + Bottom) / 2};
  }
  constexpr bool IsEmpty() const noexcept {
    return Right <= Left || Bottom <= Top;
  }
  // Right and bottom edges are outside, as in GDI.
  constexpr bool Contains(TPoint p) const noexcept {
    return p.X >= Left && p.X < Right && p.Y >= Top && p.Y < Bottom;
  }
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
  // Each edge moved outwards by its own amount (inwards when negative).
  constexpr void Inflate(int up, int right, int down, int left) noexcept {
    Top -= up;
    Right += right;
    Bottom += down;
    Left -= left;
  }
  constexpr bool operator==(const TRect&) const noexcept = default;
};

constexpr TRect Rect(int l, int t, int r, int b) noexcept {
  return TRect(l, t, r, b);
}
constexpr TRect Bounds(int l, int t, int w, int h) noexcept {
  return TRect(l, t, l + w, t + h);
}
constexpr TPoint Point(int x, int y) noexcept {
  return TPoint(x, y);
}
// The overlap of two rectangles; empty (all zero) when they do not meet.
constexpr TRect IntersectRect(const TRect& a, const TRect& b) noexcept {
  const TRect r(a.Left > b.Left ? a.Left : b.Left, a.Top > b.Top ? a.Top : b.Top,
                a.Right < b.Right ? a.Right : b.Right, a.Bottom < b.Bottom ? a.Bottom : b.Bottom);
  return r.IsEmpty() ? TRect() : r;
}

// ---- Events --------------------------------------------------------------------------------------------

class TObject {
public:
  virtual ~TObject() = default;
};
// Sender is the object whose state changed.
using TNotifyEvent = std::function<void(TObject* Sender)>;

} // namespace plat

#pragma once
// Colour arithmetic shared by the theme and the controls: lighter and darker shades, gray levels, the
// step of every colour fade, the colours of a form's own title bar, and the ARGB form GDI+ takes.
//
// Colours are TColor values: red in the low byte, then green, then blue; a top byte of 0xFF marks a system
// colour whose low byte is a system colour index. Only AdjustColorLight resolves system colours; every
// other function reads the low three bytes as they stand, so a fade between two system colours works on
// their raw bytes.

#include "platform/Types.h"

#include <array>
#include <cstdint>
#include <memory>

#ifdef _WIN32
namespace Gdiplus {
class SolidBrush;
class Pen;
} // namespace Gdiplus
namespace plat {
class TForm;
}
#endif

namespace lum {

using plat::TColor;
// Alpha in the top byte, then red, green, blue in the low byte: the layout GDI+ takes.
using TArgb = std::uint32_t;

// The plain RGB value (top byte 0) of any colour; system colours become their current RGB.
TColor ResolveSystemColor(TColor Color) noexcept;

// Adds Amount to each of red, green and blue of the resolved colour, each clamped to 0..255.
TColor AdjustColorLight(TColor Color, int Amount) noexcept;

// The truncated mean of red, green and blue (0..255), read from the low three bytes.
int ColorGrayLevel(TColor Color) noexcept;

// The light surface (243 gray) for a colour of gray level 150 or less, else the dark surface (32 gray).
TColor ContrastBackgroundColor(TColor Color) noexcept;

// FromColor moved toward ToColor by Amount/255 per channel, truncated toward zero so that every step
// stays on FromColor's side. Only the low byte of Amount counts: 0 gives FromColor, 255 ToColor.
TColor BlendColors(TColor FromColor, TColor ToColor, int Amount) noexcept;

// Color as ARGB with the given alpha; Color's top byte is dropped.
TArgb ColorToArgb(TColor Color, std::uint8_t Alpha = 255) noexcept;

// The twelve colours of a custom title bar for one background and one foreground, in the title bar's
// colour order: background, inactive background, button background, button hover background, button
// inactive background, button pressed background, foreground, button foreground, button hover
// foreground, inactive foreground, button inactive foreground, button pressed foreground.
std::array<TColor, 12> TitleBarColors(TColor Background, TColor Foreground) noexcept;

#ifdef _WIN32
// GDI+ objects; the caller owns them. GDI+ must be running while they live (plat::TGdiPlusToken):
// without it they raise plat::EInvalidOperation; plat::EOutOfResources when GDI+ refuses to make one.
std::unique_ptr<Gdiplus::SolidBrush> MakeSolidBrush(TArgb Color);
std::unique_ptr<Gdiplus::Pen> MakePen(TArgb Color, float Width);

// Sets the twelve colours of Form's custom title bar from TitleBarColors, in their order.
void ApplyTitleBarColors(plat::TForm& Form, TColor Background, TColor Foreground);
#endif

} // namespace lum

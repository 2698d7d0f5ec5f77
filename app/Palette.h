#pragma once
// The window's text colours and the rule that keeps the colours it adds readable (the verdict's caution,
// the link): 4.5:1 against what they are drawn on, large text (18 pt, or 14 pt bold, and more) 3:1, a
// colour that falls short lightened (on a dark background) or darkened (on a light one) within its own hue
// only as far as it takes. The result line keeps its designed colours in both themes. Portable: the window
// and its tests share it.

#include "platform/Types.h"

namespace app {

// The contrast ratio of two colours by their relative luminance (1 to 21).
double ContrastRatio(plat::TColor A, plat::TColor B) noexcept;
// Color, moved toward black on a light background or toward white on a dark one (which keeps its hue),
// only as far as it takes to reach MinContrast against Background.
plat::TColor ReadableColor(plat::TColor Color, plat::TColor Background, double MinContrast = 4.5) noexcept;
// The contrast a text needs: 3 for large text (18 pt and more, or 14 pt and more in bold), else 4.5.
double RequiredContrast(double Points, bool Bold) noexcept;

// The result line: "File " and "Type: " and the type's short name, bold, 27 pixels at 96 DPI.
inline constexpr double ResultLinePoints = 27 * 72.0 / 96;
inline constexpr plat::TColor DesignedResultFile = plat::MakeColor(0xCE, 0x00, 0xCE);
inline constexpr plat::TColor DesignedResultType = plat::MakeColor(0xFF, 0x00, 0xFF);
inline constexpr plat::TColor DesignedResultName = plat::MakeColor(0x69, 0x04, 0xBB);

struct TResultColors {
  plat::TColor File, Type, Name;
};
// The result line's colours: the designed ones in the light and dark themes, whatever their contrast;
// under high contrast, which the design does not know, the scheme's text colour.
TResultColors ResultLineColors(bool HighContrast, plat::TColor SchemeText) noexcept;
// The verdict line's caution colour (the system's caution tone of the mode) on Background.
plat::TColor CautionColor(bool Dark, plat::TColor Background) noexcept;

} // namespace app

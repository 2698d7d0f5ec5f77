/*
 * Measures the contrast of two colours and shifts a colour until it meets a wanted ratio.
 * ContrastRatio compares the luminances built from linearised channels; ReadableColor retries it
 * on ever stronger mixes, and CautionColor sends its tone through that search. ResultLineColors
 * bypasses the search and returns fixed or scheme colours.
 */
#include "app/Palette.h"

#include <algorithm>
#include <cmath>

namespace app {

namespace {

double Linear(std::uint8_t Channel) noexcept {
  const double c = Channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(plat::TColor C) noexcept {
  return 0.2126 * Linear(plat::ColorRed(C)) + 0.7152 * Linear(plat::ColorGreen(C)) +
         0.0722 * Linear(plat::ColorBlue(C));
}

// From moved Amount/1000 of the way to To, rounded: toward black or white this keeps the hue.
plat::TColor MixPerMille(plat::TColor From, plat::TColor To, int Amount) noexcept {
  const auto step = [&](std::uint8_t a, std::uint8_t b) {
    return static_cast<std::uint8_t>(std::lround(a + (static_cast<int>(b) - a) * Amount / 1000.0));
  };
  return plat::MakeColor(step(plat::ColorRed(From), plat::ColorRed(To)),
                         step(plat::ColorGreen(From), plat::ColorGreen(To)),
                         step(plat::ColorBlue(From), plat::ColorBlue(To)));
}

} // namespace

double ContrastRatio(plat::TColor A, plat::TColor B) noexcept {
  const double a = Luminance(A), b = Luminance(B);
  // The 0.05 keeps the divisor above zero; white and black give 1.05 / 0.05 = 21 in either order.
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// At a background luminance of 0.18, black gives 0.23 / 0.05 = 4.6 and white 1.05 / 0.23, about
// 4.57, so the end chosen on either side can reach the default 4.5. Steps of 1% start at 0, so a
// colour that already reads comes back unchanged.
plat::TColor ReadableColor(plat::TColor Color, plat::TColor Background, double MinContrast) noexcept {
  // Toward whichever end can reach the contrast: black beside a light background, white beside a dark one.
  const plat::TColor toward =
      Luminance(Background) > 0.18 ? plat::MakeColor(0, 0, 0) : plat::MakeColor(255, 255, 255);
  for (int amount = 0; amount <= 1000; amount += 10) {
    const plat::TColor c = MixPerMille(Color, toward, amount);
    if (ContrastRatio(c, Background) >= MinContrast) return c;
  }
  // Reached when even the full mix misses MinContrast, as with 21 on a mid grey.
  return toward;
}

double RequiredContrast(double Points, bool Bold) noexcept {
  return Points >= 18 || (Bold && Points >= 14) ? 3.0 : 4.5;
}

TResultColors ResultLineColors(bool HighContrast, plat::TColor SchemeText) noexcept {
  if (HighContrast) return {SchemeText, SchemeText, SchemeText};
  return {DesignedResultFile, DesignedResultType, DesignedResultName};
}

plat::TColor CautionColor(bool Dark, plat::TColor Background) noexcept {
  // Dark picks only the starting tone; Background decides which way it moves.
  return ReadableColor(Dark ? plat::MakeColor(0xFC, 0xE1, 0x00) : plat::MakeColor(0x9D, 0x5D, 0x00),
                       Background);
}

} // namespace app

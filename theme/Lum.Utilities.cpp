#include "theme/Lum.Utilities.h"

#include <cstdlib>

namespace lum {

String ZeroPadInteger(int Value, int Width) {
  // Through 64 bits, so that the magnitude of the most negative int still fits.
  const long long magnitude = std::llabs(static_cast<long long>(Value));
  String digits = std::to_wstring(magnitude);
  if (Width > 0 && digits.size() < static_cast<std::size_t>(Width))
    digits.insert(0, static_cast<std::size_t>(Width) - digits.size(), L'0');
  return Value < 0 ? L"-" + digits : digits;
}

} // namespace lum

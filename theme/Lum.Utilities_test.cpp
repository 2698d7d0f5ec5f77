/*
 * Checks ZeroPadInteger against a table of value, width and expected text, including zero and
 * negative widths and the int extremes: the ten digits of INT_MIN gain two zeros at width 12.
 */
#include "theme/Lum.Utilities.h"

#include <gtest/gtest.h>

#include <climits>

namespace lum {
namespace {

TEST(ZeroPadInteger, PadsTheDigitsNotTheSign) {
  const struct {
    int Value;
    int Width;
    const wchar_t* Text;
  } cases[] = {
      {7, 3, L"007"},
      {-5, 3, L"-005"},
      {1234, 3, L"1234"},
      {-1234, 3, L"-1234"},
      {0, 3, L"000"},
      {0, 0, L"0"},
      {42, -4, L"42"},
      {-7, 1, L"-7"},
      {INT_MAX, 12, L"002147483647"},
      {INT_MIN, 12, L"-002147483648"},
      {INT_MIN, 0, L"-2147483648"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ZeroPadInteger(c.Value, c.Width), c.Text) << c.Value << " at " << c.Width;
}

} // namespace
} // namespace lum

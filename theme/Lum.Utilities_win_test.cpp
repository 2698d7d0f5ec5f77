/*
 * Drives the theme's registry readers through values written under HKEY_CURRENT_USER, and checks
 * the reported Windows version. Each registry test holds a TSavedRegistryValue, changes the value
 * through it, then calls the reader, which must see the change at once because it opens the key
 * again. Both theme settings are tested as present, missing and stored as text.
 */
#include "theme/Lum.Utilities.h"

#include "theme/Lum.Probes_testutil.h"

#include <gtest/gtest.h>

#include <optional>

namespace lum {
namespace {

using testing::TSavedRegistryValue;

const String Personalize = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
const String Dwm = L"Software\\Microsoft\\Windows\\DWM";

// The registry call takes a signed int, so the bits go in as they are: 0xFFFFFFFF is written as
// -1.
void WriteInt(const TSavedRegistryValue& value, std::uint32_t v) {
  value.Write([v](plat::TRegistry& reg, const String& name) { reg.WriteInteger(name, static_cast<int>(v)); });
}
void WriteText(const TSavedRegistryValue& value, const String& text) {
  value.Write([&](plat::TRegistry& reg, const String& name) { reg.WriteString(name, text); });
}

TEST(AppsUseDarkTheme, FollowsTheLightThemeSwitch) {
  const TSavedRegistryValue light(HKEY_CURRENT_USER, Personalize, L"AppsUseLightTheme");
  // The final 1 follows the removal, so it shows that a value created anew is picked up again.
  const struct {
    std::optional<std::uint32_t> Stored;
    bool Dark;
  } cases[] = {{1u, false}, {0u, true}, {2u, true}, {0xFFFFFFFFu, true}, {std::nullopt, false}, {1u, false}};
  for (const auto& c : cases) {
    if (c.Stored)
      WriteInt(light, *c.Stored);
    else
      light.Remove();
    EXPECT_EQ(AppsUseDarkTheme(), c.Dark) << (c.Stored ? std::to_string(*c.Stored) : "missing");
  }
  // A value of another type is a fault of the system's settings, not light or dark.
  WriteText(light, L"0");
  EXPECT_THROW(AppsUseDarkTheme(), plat::ERegistryException);
}

TEST(SystemAccentColor, ReadsTheAccentAndDropsAnOpaqueAlpha) {
  const TSavedRegistryValue accent(HKEY_CURRENT_USER, Dwm, L"AccentColor");
  // The default 0, 120, 215 plus 50 on each channel; blue would be 265 and stops at 255.
  const plat::TColor lightDefault = plat::MakeColor(50, 170, 255);
  // 0x00D77800 equals DefaultAccentColor, so only the third and fourth rows can tell a value
  // really read from the fallback.
  const struct {
    std::optional<std::uint32_t> Stored;
    plat::TColor Plain, Lighter;
  } cases[] = {
      {0xFFD77800u, 14120960, lightDefault},                      // alpha 255, blue 215, green 120, red 0
      {0x00D77800u, 0x00D77800u, lightDefault},                   // no alpha: as it is
      {0xFFF0E6DCu, 0x00F0E6DCu, plat::MakeColor(255, 255, 255)}, // near 255: clamped, never wraps
      {0xFF102030u, 0x00102030u, plat::MakeColor(0x30 + 50, 0x20 + 50, 0x10 + 50)},
      {std::nullopt, 14120960, lightDefault},
  };
  for (const auto& c : cases) {
    if (c.Stored)
      WriteInt(accent, *c.Stored);
    else
      accent.Remove();
    SCOPED_TRACE(c.Stored ? std::to_string(*c.Stored) : "missing");
    EXPECT_EQ(SystemAccentColor(false), c.Plain);
    EXPECT_EQ(SystemAccentColor(true), c.Lighter);
  }
  WriteText(accent, L"blue");
  EXPECT_THROW(SystemAccentColor(false), plat::ERegistryException);
}

TEST(ReadCardinal, GivesTheSameBitsUnsigned) {
  const TSavedRegistryValue accent(HKEY_CURRENT_USER, Dwm, L"AccentColor");
  WriteInt(accent, 0xFFFFFFFEu); // stored as the integer -2
  plat::TRegistry reg(KEY_READ);
  // Both reads below need the open key, so a failure here ends the test.
  ASSERT_TRUE(reg.OpenKeyReadOnly(Dwm));
  EXPECT_EQ(ReadCardinal(reg, L"AccentColor"), 4294967294u);
  EXPECT_THROW(ReadCardinal(reg, L"NoSuchValue"), plat::ERegistryException);
}

TEST(WindowsVersion, IsTheRealVersion) {
  // The test prefix reports Windows 10, which a program without a manifest is told is 6.2 by
  // GetVersionEx.
  EXPECT_EQ(WindowsVersion(), 10.0f);
}

} // namespace
} // namespace lum

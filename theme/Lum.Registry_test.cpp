/*
 * Checks the parsing, splitting, access-mask and message functions against literal expectations.
 * None of these tests opens a registry key, so they need no set-up or clean-up and can run in any
 * order. Tables hold the cases with several inputs, and a new edge case is one more row.
 */
#include "theme/Lum.Registry.h"

#include <gtest/gtest.h>

namespace lum {
namespace {

using H = TRegistryHive;

// One row: the two arguments of the parser, then the hive and path it must give. Default as the
// expected hive means that no hive name was recognised, not that the result is HKEY_CURRENT_USER.
struct LocationCase {
  const wchar_t* Location;
  bool AutoHive;
  TRegistryHive Hive;
  const wchar_t* Path;
};

TEST(RegistryLocation, ParsesHiveAndPath) {
  const LocationCase cases[] = {
      {L"HKEY_LOCAL_MACHINE\\SOFTWARE\\X", true, H::LocalMachine, L"SOFTWARE\\X"},
      {L"Computer\\HKEY_LOCAL_MACHINE\\SOFTWARE\\X", true, H::LocalMachine, L"SOFTWARE\\X"},
      {L"HKEY_LOCAL_MACHINE\\SOFTWARE\\X\\", true, H::LocalMachine, L"SOFTWARE\\X"},
      // Hive names are exact: in another case they are an ordinary key under the default hive.
      {L"hkey_local_machine\\SOFTWARE\\X", true, H::Default, L"hkey_local_machine\\SOFTWARE\\X"},
      {L"computer\\HKEY_USERS\\X", true, H::Default, L"computer\\HKEY_USERS\\X"},
      {L"HKEY_CLASSES_ROOT\\.png", true, H::ClassesRoot, L".png"},
      {L"HKEY_CURRENT_USER\\Software", true, H::CurrentUser, L"Software"},
      {L"HKEY_USERS\\.DEFAULT", true, H::Users, L".DEFAULT"},
      {L"HKEY_CURRENT_CONFIG\\System", true, H::CurrentConfig, L"System"},
      {L"HKEY_CURRENT_USER", true, H::CurrentUser, L""},
      {L"Computer\\HKEY_CURRENT_USER\\", true, H::CurrentUser, L""},
      {L"Software\\Microsoft", true, H::Default, L"Software\\Microsoft"},
      // Only the first component can name the hive.
      {L"Software\\HKEY_USERS\\X", true, H::Default, L"Software\\HKEY_USERS\\X"},
      {L"HKEY_CURRENT_USERS\\X", true, H::Default, L"HKEY_CURRENT_USERS\\X"},
      // With the hive chosen by hand a hive name is a key name like any other.
      {L"HKEY_LOCAL_MACHINE\\SOFTWARE", false, H::Default, L"HKEY_LOCAL_MACHINE\\SOFTWARE"},
      {L"Computer\\HKEY_LOCAL_MACHINE\\SOFTWARE", false, H::Default, L"HKEY_LOCAL_MACHINE\\SOFTWARE"},
      {L"", true, H::Default, L""},
  };
  for (const LocationCase& c : cases) {
    // All rows share the same two checks, so the trace adds the location to a failure message to
    // tell which row broke.
    SCOPED_TRACE(plat::WideToUtf8(c.Location));
    const TRegistryLocation location = ParseRegistryLocation(c.Location, c.AutoHive);
    EXPECT_EQ(location.Hive, c.Hive);
    EXPECT_EQ(location.Path, c.Path);
  }
}

// The rows cover a nested key, a key directly under the hive and the hive itself; in the last two
// the parent is empty, and only the name tells them apart.
TEST(RegistryLocation, SplitsParentAndSubkey) {
  const struct {
    const wchar_t* Path;
    const wchar_t* Parent;
    const wchar_t* Name;
  } cases[] = {
      {L"Software\\Sigrove\\Item", L"Software\\Sigrove", L"Item"},
      {L"Software", L"", L"Software"},
      {L"", L"", L""},
  };
  for (const auto& c : cases) {
    const TRegistryKeyName key = SplitRegistryKey(c.Path);
    EXPECT_EQ(key.Parent, c.Parent);
    EXPECT_EQ(key.Name, c.Name);
  }
}

TEST(RegistryAccess, AddsTheViewFlagOfTheMode) {
  using K = TRegistryAccessKind;
  using M = TRegistryMode;
  // The masks are written out as numbers instead of being built from the header's constants, so a
  // changed constant fails here too. Write in the 64-bit view, for instance, is 0x20006 + 0x0100 =
  // 0x20106.
  const struct {
    K Kind;
    M Mode;
    std::uint32_t Access;
  } cases[] = {
      {K::Read, M::rmUnloaded, 0x20019},   {K::Write, M::rmUnloaded, 0x20006},
      {K::Full, M::rmUnloaded, 0xF003F},   {K::Read, M::rmWindows32, 0x20219},
      {K::Write, M::rmWindows64, 0x20106}, {K::Full, M::rmWindows32, 0xF023F},
      {K::Full, M::rmAutomatic, 0xF003F},  {K::Read, M::rmWindows64, 0x20119},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RegistryAccess(c.Kind, c.Mode), c.Access);
}

// The texts are compared in full, so any change of wording must be made here as well.
TEST(RegistryMessages, OneTextPerErrorKind) {
  EXPECT_EQ(RegistryErrorText(TRegistryError::reAccessDenied), L"Windows Registry Error: Access Denied");
  EXPECT_EQ(RegistryErrorText(TRegistryError::reKeyNoExist),
            L"Windows Registry Error: The specified key does not exist");
  EXPECT_EQ(RegistryErrorText(TRegistryError::reReadError),
            L"Windows Registry Error: Cannot read from the Windows Registry");
  EXPECT_EQ(RegistryErrorText(TRegistryError::reNone), L"");
  EXPECT_EQ(CloneKeyName(L"Item", 3), L"Item(3)");
}

} // namespace
} // namespace lum

/*
 * Turns location strings, operation kinds and error kinds into the plain values that registry
 * calls need, without keeping state or calling the system. A location goes through
 * ParseRegistryLocation first, which takes off the hive and the outer decoration; the bare path it
 * gives is what SplitRegistryKey expects, since that one trims nothing itself.
 */
#include "theme/Lum.Registry.h"

#include <array>
#include <string_view>
#include <utility>

namespace lum {

namespace {

constexpr std::wstring_view ComputerPrefix = L"Computer\\";

constexpr std::array<std::pair<std::wstring_view, TRegistryHive>, 5> HiveNames{{
    {L"HKEY_CLASSES_ROOT", TRegistryHive::ClassesRoot},
    {L"HKEY_CURRENT_USER", TRegistryHive::CurrentUser},
    {L"HKEY_LOCAL_MACHINE", TRegistryHive::LocalMachine},
    {L"HKEY_USERS", TRegistryHive::Users},
    {L"HKEY_CURRENT_CONFIG", TRegistryHive::CurrentConfig},
}};

} // namespace

TRegistryLocation ParseRegistryLocation(const String& Location, bool AutoHive) {
  String path = Location;
  // The added backslash lets a bare hive name be cut off together with its separator: "HKEY_USERS"
  // becomes "HKEY_USERS\", 10 + 1 characters are erased and the path is empty.
  if (path.empty() || path.back() != L'\\') path += L'\\';
  if (std::wstring_view(path).starts_with(ComputerPrefix)) path.erase(0, ComputerPrefix.size());

  TRegistryLocation result;
  if (AutoHive) {
    // This view points into path, so the erase below leaves it stale; the break right after it
    // keeps the loop from comparing it again.
    const std::wstring_view first = std::wstring_view(path).substr(0, path.find(L'\\'));
    for (const auto& [name, hive] : HiveNames)
      if (first == name) {
        result.Hive = hive;
        path.erase(0, name.size() + 1);
        break;
      }
  }
  // A key name cannot hold a backslash, so trailing ones only end the path.
  while (!path.empty() && path.back() == L'\\')
    path.pop_back();
  result.Path = std::move(path);
  return result;
}

TRegistryKeyName SplitRegistryKey(const String& Path) {
  // A trailing backslash would count as a separator: "A\" gives {"A", ""}.
  const std::size_t cut = Path.rfind(L'\\');
  if (cut == String::npos) return {String(), Path};
  return {Path.substr(0, cut), Path.substr(cut + 1)};
}

std::uint32_t RegistryAccess(TRegistryAccessKind Kind, TRegistryMode Mode) noexcept {
  std::uint32_t access = RegistryReadAccess;
  switch (Kind) {
  case TRegistryAccessKind::Read:
    access = RegistryReadAccess;
    break;
  case TRegistryAccessKind::Write:
    access = RegistryWriteAccess;
    break;
  case TRegistryAccessKind::Full:
    access = RegistryFullAccess;
    break;
  }
  // The view bits occur in none of the three masks, so OR only adds them: 0x20019 with 0x0200
  // gives 0x20219.
  switch (Mode) {
  case TRegistryMode::rmWindows32:
    access |= RegistryView32;
    break;
  case TRegistryMode::rmWindows64:
    access |= RegistryView64;
    break;
  case TRegistryMode::rmUnloaded:
  case TRegistryMode::rmAutomatic:
    break;
  }
  return access;
}

String RegistryErrorText(TRegistryError Error) {
  switch (Error) {
  case TRegistryError::reAccessDenied:
    return L"Windows Registry Error: Access Denied";
  case TRegistryError::reKeyNoExist:
    return L"Windows Registry Error: The specified key does not exist";
  case TRegistryError::reReadError:
    return L"Windows Registry Error: Cannot read from the Windows Registry";
  case TRegistryError::reNone:
    break;
  }
  return String();
}

String CloneKeyName(const String& Name, int Number) {
  return Name + L"(" + std::to_wstring(Number) + L")";
}

} // namespace lum

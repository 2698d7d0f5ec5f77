/*
 * Feeds the portable path expansion with Win32 lookups: process variables, and the values of the
 * Shell Folders keys. A path passes through the machine's key, the user's key and then the
 * environment. File sizes are read separately, from a directory search.
 */
#include "theme/Lum.Files.h"

#include "platform/win32/Handles.h"
#include "platform/win32/Registry.h"
#include "platform/win32/SysWin.h"
#include "theme/Lum.Registry.h"

#include <windows.h>

namespace lum {

namespace {

String EnvironmentVariable(const String& name) {
  String value(256, L'\0');
  for (;;) {
    const DWORD n = ::GetEnvironmentVariableW(name.c_str(), value.data(), DWORD(value.size()));
    if (n == 0) return String(); // missing (or empty)
    // On success n leaves out the terminator. A value of 256 characters first returns 257; the
    // second call, with a buffer of 257, returns 256 and ends the loop.
    if (n < value.size()) {
      value.resize(n);
      return value;
    }
    value.resize(n); // n counts the terminator when the buffer was too small
  }
}

String LowerCase(const String& text) {
  return plat::AnsiLowerCase(text);
}

// One pass over the value names of a Shell Folders key; a key that cannot be opened adds nothing.
String ReplaceFromKey(const String& path, HKEY hive, const String& key) {
  plat::TRegistry reg(KEY_READ);
  reg.SetRootKey(hive);
  if (!reg.OpenKeyReadOnly(key)) return path;
  return ReplaceShellFolderNames(
      path, reg.GetValueNames(), [&](const String& name) { return reg.ReadString(name); }, LowerCase);
}

} // namespace

String ExpandPathVariables(const String& Path) {
  // Folder names go first because a folder's value may itself contain %NAME% text.
  return ReplaceEnvironmentVariables(ReplaceShellFolders(Path));
}

String ReplaceShellFolders(const String& Path) {
  if (Path.find(L"shell:") == String::npos) return Path;
  const String machine = ReplaceFromKey(
      Path, HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders\\");
  return ReplaceFromKey(machine, HKEY_CURRENT_USER,
                        L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders\\");
}

String ReplaceEnvironmentVariables(const String& Path) {
  return ReplaceEnvironmentVariables(Path, EnvironmentVariable, LowerCase);
}

String GetUserShellFolder(FXUserFolder Folder) {
  // Profile has no value name, so the registry lookup below would ask for an empty one.
  if (Folder == FXUserFolder::Profile) return ExpandPathVariables(L"%USERPROFILE%");
  return ExpandPathVariables(
      FXQuickReg::GetStringValue(UserShellFoldersLocation, UserFolderValueName(Folder)));
}

std::int64_t FileSizeOf(const String& FileName) {
  WIN32_FIND_DATAW found{};
  const plat::THFind search(::FindFirstFileW(FileName.c_str(), &found));
  if (!search) return -1;
  // Widened before the shift, as a 32-bit value cannot be shifted by 32. High 1 and low 1073741824
  // give 5368709120.
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) |
                                   found.nFileSizeLow);
}

} // namespace lum

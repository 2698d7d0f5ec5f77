#include "app/ExplorerMenu.h"

#include "platform/win32/Registry.h"

#include <windows.h>

namespace app {

using plat::String;

namespace {

constexpr const wchar_t* CommandKey = L"Software\\Classes\\*\\shell\\Identify with Sigrove\\command";
// The keys above the verb, nearest first: a key among them that holds nothing once the verb is gone was
// made for it (Windows keeps no empty "*\shell" of its own, and its user class root is never empty; a new
// Wine prefix has none).
constexpr const wchar_t* ParentKeys[] = {L"Software\\Classes\\*\\shell", L"Software\\Classes\\*",
                                         L"Software\\Classes\\Directory\\shell",
                                         L"Software\\Classes\\Directory", L"Software\\Classes"};
constexpr const wchar_t* FolderCommandKey =
    L"Software\\Classes\\Directory\\shell\\Check with Sigrove\\command";

[[noreturn]] void Fail(const String& What, LSTATUS Status) {
  throw EExplorerMenuError(What + L": " + plat::SystemErrorText(static_cast<std::uint32_t>(Status)));
}

void WriteString(const wchar_t* Key, const wchar_t* Name, const String& Value) {
  const LSTATUS Status = ::RegSetKeyValueW(HKEY_CURRENT_USER, Key, Name, REG_SZ, Value.c_str(),
                                           static_cast<DWORD>((Value.size() + 1) * sizeof(wchar_t)));
  if (Status != ERROR_SUCCESS) Fail(L"Explorer's menu could not be changed", Status);
}

bool EmptyKey(const wchar_t* Key) {
  plat::TRegistry Registry(KEY_READ);
  if (!Registry.OpenKeyReadOnly(Key)) return false;
  try {
    const plat::TRegKeyInfo Info = Registry.GetKeyInfo();
    return Info.NumSubKeys == 0 && Info.NumValues == 0;
  } catch (const plat::ERegistryException&) {
    return false;
  }
}

} // namespace

String ExplorerCommand(const String& ExePath) {
  return L"\"" + ExePath + L"\" \"%1\"";
}

String ExplorerFolderCommand(const String& ExePath) {
  return L"\"" + ExePath + L"\" --folder \"%1\"";
}

String RunningExePath() {
  String Path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD Got = ::GetModuleFileNameW(nullptr, Path.data(), static_cast<DWORD>(Path.size()));
    if (Got == 0) return String();
    if (Got < Path.size()) {
      Path.resize(Got);
      return Path;
    }
    Path.resize(Path.size() * 2); // cut short: a longer buffer
  }
}

bool ExplorerMenuRegistered(const String& ExePath) {
  plat::TRegistry Registry(KEY_READ);
  if (!Registry.OpenKeyReadOnly(CommandKey)) return false;
  String Value;
  try {
    Value = Registry.ReadString(String()); // the key's default value
  } catch (const plat::ERegistryException&) {
    return false; // not a string
  }
  return ::CompareStringOrdinal(Value.c_str(), static_cast<int>(Value.size()),
                                ExplorerCommand(ExePath).c_str(), -1, TRUE) == CSTR_EQUAL;
}

void RegisterExplorerMenu(const String& ExePath) {
  // A path with a quote would end the quoted program early; no file name holds one.
  if (ExePath.empty() || ExePath.find(L'"') != String::npos)
    throw EExplorerMenuError(L"Explorer's menu could not be changed: the program's path cannot be quoted.");
  WriteString(ExplorerVerbKey, nullptr, ExplorerVerbText);
  WriteString(ExplorerVerbKey, L"Icon", ExePath);
  WriteString(CommandKey, nullptr, ExplorerCommand(ExePath));
  WriteString(ExplorerFolderVerbKey, nullptr, ExplorerFolderVerbText);
  WriteString(ExplorerFolderVerbKey, L"Icon", ExePath);
  WriteString(FolderCommandKey, nullptr, ExplorerFolderCommand(ExePath));
}

void UnregisterExplorerMenu() {
  for (const wchar_t* Verb : {ExplorerVerbKey, ExplorerFolderVerbKey}) {
    const LSTATUS Status = ::RegDeleteTreeW(HKEY_CURRENT_USER, Verb);
    if (Status == ERROR_SUCCESS || Status == ERROR_FILE_NOT_FOUND) {
      const LSTATUS Gone = ::RegDeleteKeyW(HKEY_CURRENT_USER, Verb);
      if (Gone != ERROR_SUCCESS && Gone != ERROR_FILE_NOT_FOUND)
        Fail(L"Explorer's menu could not be changed", Gone);
    } else {
      Fail(L"Explorer's menu could not be changed", Status);
    }
  }
  for (const wchar_t* Key : ParentKeys)
    if (EmptyKey(Key)) ::RegDeleteKeyW(HKEY_CURRENT_USER, Key);
}

} // namespace app

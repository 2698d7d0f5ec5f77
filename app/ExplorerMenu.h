#pragma once
// "Identify with Sigrove" in Explorer's menu of every file (and "Check with Sigrove" on folders): a verb of
// the current user's file classes (HKEY_CURRENT_USER\Software\Classes\*\shell), so no administrator rights
// are needed and nothing outside the user's own hive is touched. Taking it away removes exactly what adding
// it wrote.

#include "platform/SysUtils.h"

namespace app {

// The verb's key under HKEY_CURRENT_USER, and the words Explorer shows.
inline constexpr const wchar_t* ExplorerVerbKey = L"Software\\Classes\\*\\shell\\Identify with Sigrove";
inline constexpr const wchar_t* ExplorerVerbText = L"Identify with Sigrove";
// Its companion on folders, written and removed with it: the folder window on the folder.
inline constexpr const wchar_t* ExplorerFolderVerbKey =
    L"Software\\Classes\\Directory\\shell\\Check with Sigrove";
inline constexpr const wchar_t* ExplorerFolderVerbText = L"Check with Sigrove";

// A change to the registry that did not happen; the message says why.
class EExplorerMenuError : public plat::Exception {
public:
  using plat::Exception::Exception;
};

// The command Explorer runs: the quoted program and the quoted file ("C:\...\Sigrove.exe" "%1").
plat::String ExplorerCommand(const plat::String& ExePath);
// The folder verb's: "C:\...\Sigrove.exe" --folder "%1".
plat::String ExplorerFolderCommand(const plat::String& ExePath);
// The running program's full path.
plat::String RunningExePath();
// Whether the verb is there and starts ExePath (a verb left by a copy of the program elsewhere is not).
bool ExplorerMenuRegistered(const plat::String& ExePath);
// Writes the verb (and the folder verb) for ExePath; raises EExplorerMenuError.
void RegisterExplorerMenu(const plat::String& ExePath);
// Removes the verb, and the keys above it that adding it made and that hold nothing else; raises
// EExplorerMenuError. Nothing there is no error.
void UnregisterExplorerMenu();

} // namespace app

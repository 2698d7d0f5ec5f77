#pragma once
// Paths of the user's folders, with "shell:" folder names and %environment% variables expanded, and the
// size of a file.
//
// The matching of folder names and variables is portable and takes its lookups as functions; the forms
// that read the registry, the environment and the file system are Win32.

#include "platform/SysUtils.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace lum {

using plat::String;

// The folders GetUserShellFolder knows, in this order.
enum class FXUserFolder : std::uint8_t {
  Profile,
  AppData,
  LocalAppData,
  Documents,
  Pictures,
  Desktop,
  Music,
  Videos,
  NetHood,
  Recent,
  StartMenu,
  Startup,
  Downloads,
  Programs,
};

// Where the user's folders are kept, as values holding unexpanded text such as
// %USERPROFILE%\AppData\Roaming.
inline constexpr wchar_t UserShellFoldersLocation[] =
    L"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

// The value under UserShellFoldersLocation that names Folder; empty for Profile, which is
// %USERPROFILE% itself.
String UserFolderValueName(FXUserFolder Folder);

// Answers a name with a text: a variable's value, a folder's path, a string in lower case.
using TTextLookup = std::function<String(const String&)>;

// Characters A to Z in lower case, the rest as they are.
String AsciiLowerCase(const String& Text);

// Every occurrence of Pattern in Text (compared in LowerCase, which must keep the length) replaced by
// Replacement, left to right; replaced text is not searched again. With All false only the first.
String ReplaceIgnoreCase(const String& Text, const String& Pattern, const String& Replacement, bool All,
                         const TTextLookup& LowerCase);

// Looks for candidates in Path as it was given: from one "%" to the next, where the closing sign of one
// candidate opens the next (in %A%\%B% they are %A%, %\% and %B%). A candidate whose name (the text
// between the signs) Variable answers with a non-empty value has its first occurrence in the result
// replaced by that value, ignoring case; the others stay as written.
String ReplaceEnvironmentVariables(const String& Path, const TTextLookup& Variable,
                                   const TTextLookup& LowerCase);

// One pass of the "shell:" names over Path: for each of Names in order, when "shell:" + the name occurs
// in Path (ignoring case), Folder(name) replaces every such occurrence. Folder is asked only for names
// that occur.
String ReplaceShellFolderNames(const String& Path, const std::vector<String>& Names,
                               const TTextLookup& Folder, const TTextLookup& LowerCase);

} // namespace lum

#ifdef _WIN32

namespace lum {

// ReplaceEnvironmentVariables(ReplaceShellFolders(Path)).
String ExpandPathVariables(const String& Path);

// Replaces "shell:" folder names by the folders under HKEY_LOCAL_MACHINE, then under
// HKEY_CURRENT_USER ...\Explorer\Shell Folders (so a name both hold is taken from the machine). A path
// without the lower-case text "shell:" comes back as it is, without a look at the registry.
String ReplaceShellFolders(const String& Path);

// %NAME% candidates replaced by the process environment (names ignore case, empty variables count as
// missing).
String ReplaceEnvironmentVariables(const String& Path);

// The path of one of the user's folders, expanded (whether it exists is not tested); empty when the
// registry names none.
String GetUserShellFolder(FXUserFolder Folder);

// The size in bytes of the first file the name matches, -1 when there is none or it cannot be listed.
std::int64_t FileSizeOf(const String& FileName);

} // namespace lum

#endif // _WIN32

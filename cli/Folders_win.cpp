// Listing folders on Windows: FindFirstFileExW gives each entry's attributes with its name, so a link to a
// folder (a symbolic link, a junction, any reparse point) is known without opening it.

#include "cli/Folders.h"

#include "identify/Vex.Files.h"

#include "platform/SysUtils.h"

#include <windows.h>

namespace cli {

namespace {

std::string ReasonOf(DWORD Error) {
  switch (Error) {
  case ERROR_PATH_NOT_FOUND:
  case ERROR_INVALID_DRIVE:
  case ERROR_BAD_NETPATH:
  case ERROR_BAD_NET_NAME:
    return "The folder does not exist";
  case ERROR_ACCESS_DENIED:
    return "Access is denied";
  case ERROR_DIRECTORY:
    return "The path is not a folder";
  case ERROR_FILENAME_EXCED_RANGE:
    return "The path is too long";
  default:
    return "The folder could not be read: " + plat::WideToUtf8(plat::SystemErrorText(Error));
  }
}

} // namespace

bool ListFolder(const TNativeString& Folder, std::vector<TFolderEntry>& Entries, std::string& Reason) {
  std::wstring pattern;
  try {
    pattern = vex::LongPathOf(Folder);
  } catch (const plat::Exception& e) {
    Reason = plat::WideToUtf8(e.Message());
    return false;
  }
  if (!pattern.empty() && pattern.back() != L'\\') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found;
  const HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                           nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return true; // a drive's root with nothing in it
    Reason = ReasonOf(error);
    return false;
  }
  do {
    const std::wstring_view name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const DWORD attributes = found.dwFileAttributes;
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool special = (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) != 0;
    const TEntryKind kind = folder ? (special ? TEntryKind::LinkedFolder : TEntryKind::Folder)
                                   : (special ? TEntryKind::Other : TEntryKind::File);
    Entries.push_back({std::wstring(name), kind});
  } while (::FindNextFileW(search, &found));
  const DWORD error = ::GetLastError();
  ::FindClose(search);
  if (error != ERROR_NO_MORE_FILES) {
    Reason = ReasonOf(error);
    return false;
  }
  return true;
}

} // namespace cli

/*
 * Shows the system's open dialog and turns its answer into file names. Execute copies the stored
 * settings into an OPENFILENAMEW, runs the dialog, and on success writes the chosen files, the
 * filter index and the read-only state back. A cancel or an error leaves those members as they
 * were.
 */
#include "platform/win32/Dialogs.h"

#include "platform/win32/SysWin.h"

#include <commdlg.h>
#include <objbase.h>

namespace plat {

TOpenDialog::TOpenDialog(TComponent* AOwner) : TComponent(AOwner) {}

String TOpenDialog::SystemFilter(const String& Filter) {
  std::vector<String> parts;
  size_t start = 0;
  while (start <= Filter.size() && !Filter.empty()) {
    const size_t bar = Filter.find(L'|', start);
    parts.push_back(Filter.substr(start, bar == String::npos ? String::npos : bar - start));
    if (bar == String::npos) break;
    start = bar + 1;
  }
  // An odd count means the last caption has no pattern: "No pattern" becomes that caption followed
  // by "*".
  if (parts.size() % 2) parts.push_back(L"*");
  String out;
  for (const String& p : parts) {
    out += p;
    out += L'\0';
  }
  out += L'\0';
  return out;
}

bool TOpenDialog::Execute(HWND ParentWnd) {
  TComScope com;
  // The structure below holds pointers into this string and the buffer, so both must live until
  // the dialog returns.
  const String filter = SystemFilter(FFilter);
  // Room for many names when several may be chosen; a long path otherwise.
  std::vector<wchar_t> buffer((FOptions & ofAllowMultiSelect) ? 0x10000 : 0x8000, L'\0');
  // The buffer is zero-filled, so the copied name is already terminated. A name that would not fit
  // is left out.
  if (FFileName.size() < buffer.size()) FFileName.copy(buffer.data(), FFileName.size());

  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = ParentWnd ? ParentWnd : ::GetActiveWindow();
  ofn.lpstrFilter = FFilter.empty() ? nullptr : filter.c_str();
  ofn.nFilterIndex = static_cast<DWORD>(FFilterIndex > 0 ? FFilterIndex : 1);
  ofn.lpstrFile = buffer.data();
  ofn.nMaxFile = static_cast<DWORD>(buffer.size());
  ofn.lpstrInitialDir = FInitialDir.empty() ? nullptr : FInitialDir.c_str();
  ofn.lpstrTitle = FTitle.empty() ? nullptr : FTitle.c_str();
  ofn.lpstrDefExt = FDefaultExt.empty() ? nullptr : FDefaultExt.c_str();
  // In this style several names come back separated by NULs, which the parsing below depends on.
  ofn.Flags = OFN_EXPLORER;
  if (FOptions & ofReadOnly) ofn.Flags |= OFN_READONLY;
  if (FOptions & ofHideReadOnly) ofn.Flags |= OFN_HIDEREADONLY;
  if (FOptions & ofNoChangeDir) ofn.Flags |= OFN_NOCHANGEDIR;
  if (FOptions & ofAllowMultiSelect) ofn.Flags |= OFN_ALLOWMULTISELECT;
  if (FOptions & ofPathMustExist) ofn.Flags |= OFN_PATHMUSTEXIST;
  if (FOptions & ofFileMustExist) ofn.Flags |= OFN_FILEMUSTEXIST;
  if (FOptions & ofEnableSizing) ofn.Flags |= OFN_ENABLESIZING;
  if (FOptions & ofShowHidden) ofn.Flags |= OFN_FORCESHOWHIDDEN;
  if (FOptions & ofNoDereferenceLinks) ofn.Flags |= OFN_NODEREFERENCELINKS;

  if (!::GetOpenFileNameW(&ofn)) {
    const DWORD err = ::CommDlgExtendedError();
    if (err == 0) return false; // cancelled
    throw EDialogError(L"The open dialog could not be shown (error " + std::to_wstring(err) + L").");
  }

  FFiles.clear();
  const wchar_t* p = buffer.data();
  const String first = p;
  p += first.size() + 1;
  // With one file chosen, the first string is its full path and a second NUL follows, so the else
  // branch takes it.
  if ((FOptions & ofAllowMultiSelect) && *p) {
    // A folder, then the names in it, each ended by a NUL, the list by a second NUL.
    String folder = first;
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    while (*p) {
      String name = p;
      p += name.size() + 1;
      FFiles.push_back(folder + name);
    }
  } else {
    FFiles.push_back(first);
  }
  FFileName = FFiles.front();
  FFilterIndex = static_cast<int>(ofn.nFilterIndex);
  // With the box hidden and ofReadOnly unset, the option is left alone.
  if (FOptions & ofReadOnly || !(FOptions & ofHideReadOnly)) {
    if (ofn.Flags & OFN_READONLY)
      FOptions |= ofReadOnly;
    else
      FOptions &= ~ofReadOnly;
  }
  return true;
}

} // namespace plat

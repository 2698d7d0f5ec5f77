#include "theme/Lum.SystemLook.h"

#include "platform/win32/Handles.h"

#include <windows.h>

#include <cwchar>

namespace lum {

namespace {

TColor SysColor(int Index) {
  const COLORREF C = ::GetSysColor(Index);
  return plat::MakeColor(GetRValue(C), GetGValue(C), GetBValue(C));
}

// Wine's ntdll exports this function and the one of Windows does not.
bool RunningOnWine() {
  const HMODULE Ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return Ntdll && ::GetProcAddress(Ntdll, "wine_get_version") != nullptr;
}

// WORKAROUND(wine): Wine 8 answers SPI_GETHIGHCONTRAST with no flags whatever the setting, and cannot set
// it: there the value Windows keeps the setting in (the flags as decimal text) is read instead. Remove when
// Wine implements the parameter.
bool WineHighContrastFlag() {
  plat::THKey Key;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Accessibility\\HighContrast", 0, KEY_QUERY_VALUE,
                      Key.Put()) != ERROR_SUCCESS)
    return false;
  wchar_t Text[32] = {};
  DWORD Type = 0, Size = sizeof(Text) - sizeof(wchar_t);
  const LSTATUS Status =
      ::RegQueryValueExW(Key.Get(), L"Flags", nullptr, &Type, reinterpret_cast<BYTE*>(Text), &Size);
  if (Status != ERROR_SUCCESS || (Type != REG_SZ && Type != REG_EXPAND_SZ)) return false;
  return (std::wcstoul(Text, nullptr, 10) & HCF_HIGHCONTRASTON) != 0;
}

} // namespace

bool HighContrastOn() {
  HIGHCONTRASTW Info{};
  Info.cbSize = sizeof(Info);
  if (::SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof(Info), &Info, 0) &&
      (Info.dwFlags & HCF_HIGHCONTRASTON))
    return true;
  // Looked up once, as it cannot change while the process runs.
  static const bool Wine = RunningOnWine();
  return Wine && WineHighContrastFlag();
}

THighContrastColors SystemHighContrastColors() {
  THighContrastColors C;
  C.Window = SysColor(COLOR_WINDOW);
  C.WindowText = SysColor(COLOR_WINDOWTEXT);
  C.Highlight = SysColor(COLOR_HIGHLIGHT);
  C.HighlightText = SysColor(COLOR_HIGHLIGHTTEXT);
  C.ButtonFace = SysColor(COLOR_BTNFACE);
  C.ButtonText = SysColor(COLOR_BTNTEXT);
  C.GrayText = SysColor(COLOR_GRAYTEXT);
  C.HotLight = SysColor(COLOR_HOTLIGHT);
  return C;
}

bool ClientAreaAnimation() {
  BOOL On = TRUE;
  // If the system gives no answer, animations count as on.
  if (!::SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &On, 0)) return true;
  return On != FALSE;
}

} // namespace lum

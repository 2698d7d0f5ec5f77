#include "theme/Lum.Utilities.h"

#include "graphics/Lum.ColorFunctions.h"
#include "platform/win32/Forms.h"
#include "platform/win32/Handles.h"
#include "platform/win32/SysWin.h"

#include <windows.h>

namespace lum {

namespace {

constexpr wchar_t PersonalizeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize\\";
constexpr wchar_t DwmKey[] = L"Software\\Microsoft\\Windows\\DWM\\";

// "AccentColor" is stored alpha, blue, green, red from the high byte down; taking it modulo this drops
// an opaque alpha and leaves a plain colour.
constexpr std::uint32_t AccentReduction = 0xFF000000u;

} // namespace

float WindowsVersion() {
  const plat::TOSVersion version = plat::GetRealOSVersion();
  return static_cast<float>(static_cast<double>(version.Major) + static_cast<double>(version.Minor) / 10.0);
}

bool AppsUseDarkTheme() {
  plat::TRegistry reg(KEY_READ);
  reg.SetRootKey(HKEY_CURRENT_USER);
  if (!reg.OpenKeyReadOnly(PersonalizeKey) || !reg.ValueExists(L"AppsUseLightTheme")) return false;
  return reg.ReadInteger(L"AppsUseLightTheme") != 1;
}

plat::TColor SystemAccentColor(bool Lighter) {
  plat::TColor color = DefaultAccentColor;
  {
    plat::TRegistry reg(KEY_READ);
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (reg.OpenKeyReadOnly(DwmKey) && reg.ValueExists(L"AccentColor"))
      color = ReadCardinal(reg, L"AccentColor") % AccentReduction;
  }
  return Lighter ? AdjustColorLight(color, AccentLighten) : color;
}

std::uint32_t ReadCardinal(plat::TRegistry& Reader, const String& Name) {
  return static_cast<std::uint32_t>(Reader.ReadInteger(Name));
}

void CaptureMonitor(plat::TBitmap& Bitmap, int Monitor) {
  plat::TRect area;
  if (Monitor == -2)
    area = plat::Screen->DesktopRect();
  else if (Monitor == -1)
    area = plat::Screen->PrimaryMonitor().BoundsRect;
  else
    area = plat::Screen->Monitors(Monitor).BoundsRect;
  Bitmap.SetSize(area.Width(), area.Height());
  const plat::TWindowDC screen(nullptr);
  if (!screen) throw plat::EOutOfResources(L"The screen cannot be read.");
  // CAPTUREBLT takes layered windows too: the picture is what the user sees.
  if (!::BitBlt(Bitmap.Canvas().Handle(), 0, 0, area.Width(), area.Height(), screen.Get(), area.Left,
                area.Top, SRCCOPY | CAPTUREBLT))
    throw plat::EOutOfResources(L"The screen cannot be read."); // not a picture of unfilled pixels
}

namespace {

struct TTitleSearch {
  const String* Title;
  HWND Found;
};

BOOL CALLBACK MatchTitle(HWND wnd, LPARAM param) {
  auto& search = *reinterpret_cast<TTitleSearch*>(param);
  const int length = ::GetWindowTextLengthW(wnd);
  if (length != static_cast<int>(search.Title->size())) return TRUE;
  String text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(::GetWindowTextW(wnd, text.data(), length + 1)));
  if (text != *search.Title) return TRUE;
  search.Found = wnd;
  return FALSE;
}

} // namespace

void CaptureWindow(std::unique_ptr<plat::TBitmap>& Bitmap, const String& Title) {
  // FindWindow compares titles ignoring case; the title has to be this one exactly.
  TTitleSearch search{&Title, nullptr};
  ::EnumWindows(MatchTitle, reinterpret_cast<LPARAM>(&search));
  RECT bounds{};
  if (search.Found && !::GetWindowRect(search.Found, &bounds)) search.Found = nullptr;
  const plat::TRect area = search.Found ? plat::TRect(bounds) : plat::TRect();
  auto bitmap = std::make_unique<plat::TBitmap>();
  if (search.Found && !area.IsEmpty()) {
    bitmap->SetSize(area.Width(), area.Height());
    const plat::TWindowDC source(search.Found, ::GetWindowDC(search.Found));
    // A window that cannot be copied gives the empty picture, as a missing one does, not unfilled pixels.
    if (!source ||
        !::BitBlt(bitmap->Canvas().Handle(), 0, 0, area.Width(), area.Height(), source.Get(), 0, 0, SRCCOPY))
      bitmap->SetSize(0, 0);
  }
  Bitmap = std::move(bitmap);
}

} // namespace lum

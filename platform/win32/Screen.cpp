#include "platform/win32/Screen.h"
#include "platform/win32/Forms.h"

#include "platform/win32/Forms_internal.h"

#include <algorithm>

namespace plat {

using namespace forms_detail;

// Held by a plain static pointer, so no static destructor ends it and other statics can still use
// it during exit.
TScreen* TScreenRef::operator->() const {
  static TScreen* screen = new TScreen();
  return screen;
}

// ---- TScreen -------------------------------------------------------------------------------------------

int TScreen::FormCount() const {
  return static_cast<int>(FForms.size());
}

// The order is front to back, not order of creation. The walk over top-level windows picks up the
// forms listed in FForms, then forms it did not meet are added in FForms order. With FForms A, B,
// C, where C's window lies above A's and B has none, the result is C, A, B.
TForm* TScreen::Forms(int Index) const {
  std::vector<TForm*> ordered;
  ordered.reserve(FForms.size());
  for (HWND h = ::GetTopWindow(nullptr); h; h = ::GetWindow(h, GW_HWNDNEXT))
    if (auto* f = dynamic_cast<TForm*>(TWinControl::FromHandle(h)))
      if (std::find(FForms.begin(), FForms.end(), f) != FForms.end()) ordered.push_back(f);
  for (TForm* f : FForms)
    if (std::find(ordered.begin(), ordered.end(), f) == ordered.end()) ordered.push_back(f);
  if (Index < 0 || Index >= static_cast<int>(ordered.size()))
    throw EListError(L"List index out of bounds (" + std::to_wstring(Index) + L").");
  return ordered[static_cast<size_t>(Index)];
}

TForm* TScreen::ActiveForm() const {
  for (TForm* f : FForms)
    if (f->Active()) return f;
  return nullptr;
}

std::vector<String> TScreen::Fonts() const {
  std::vector<String> names;
  TWindowDC dc(nullptr);
  LOGFONTW lf{};
  // With an empty face name this charset enumerates every family, once per character set it
  // supports; the sort and unique below merge the repeats.
  lf.lfCharSet = DEFAULT_CHARSET;
  ::EnumFontFamiliesExW(
      dc.Get(), &lf,
      [](const LOGFONTW* f, const TEXTMETRICW*, DWORD, LPARAM p) -> int {
        // A leading @ marks the vertical-writing twin of a font that is also listed under its
        // plain name.
        if (f->lfFaceName[0] != L'@') reinterpret_cast<std::vector<String>*>(p)->push_back(f->lfFaceName);
        return 1;
      },
      reinterpret_cast<LPARAM>(&names), 0);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

bool TScreen::FontInstalled(const String& Name) const {
  LOGFONTW lf{};
  // LF_FACESIZE counts the terminator, so 31 characters is the longest name that fits. An empty
  // name must be refused because it would match every font.
  if (Name.empty() || Name.size() >= LF_FACESIZE) return false;
  // copy writes no terminator; the zeroed structure supplies it.
  Name.copy(lf.lfFaceName, Name.size());
  lf.lfCharSet = DEFAULT_CHARSET;
  TWindowDC dc(nullptr);
  bool found = false;
  ::EnumFontFamiliesExW(
      dc.Get(), &lf,
      [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM p) -> int {
        *reinterpret_cast<bool*>(p) = true;
        // Zero stops the enumeration, as one match settles the answer.
        return 0;
      },
      reinterpret_cast<LPARAM>(&found), 0);
  return found;
}

namespace {

TMonitor MonitorInfo(HMONITOR h, int index) {
  TMonitor m;
  m.Handle = h;
  m.MonitorNum = index;
  MONITORINFO mi{};
  mi.cbSize = sizeof(mi);
  // If this fails, the rectangles and Primary keep TMonitor's defaults, while handle, number and
  // DPI are still filled in.
  if (::GetMonitorInfoW(h, &mi)) {
    m.BoundsRect = mi.rcMonitor;
    m.WorkareaRect = mi.rcWork;
    m.Primary = (mi.dwFlags & MONITORINFOF_PRIMARY) != 0;
  }
  m.PixelsPerInch = MonitorDpi(h);
  return m;
}

std::vector<HMONITOR> MonitorHandles() {
  std::vector<HMONITOR> list;
  ::EnumDisplayMonitors(
      nullptr, nullptr,
      [](HMONITOR h, HDC, LPRECT, LPARAM p) -> BOOL {
        reinterpret_cast<std::vector<HMONITOR>*>(p)->push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&list));
  return list;
}

// A handle absent from the list, as when a display is unplugged between the two calls, gets number
// 0.
TMonitor MonitorFromHandle(HMONITOR h) {
  const auto list = MonitorHandles();
  const auto it = std::find(list.begin(), list.end(), h);
  return MonitorInfo(h, it == list.end() ? 0 : static_cast<int>(it - list.begin()));
}

} // namespace

int TScreen::MonitorCount() const {
  return static_cast<int>(MonitorHandles().size());
}

TMonitor TScreen::Monitors(int Index) const {
  const auto list = MonitorHandles();
  if (Index < 0 || Index >= static_cast<int>(list.size()))
    throw EListError(L"List index out of bounds (" + std::to_wstring(Index) + L").");
  return MonitorInfo(list[static_cast<size_t>(Index)], Index);
}

TMonitor TScreen::PrimaryMonitor() const {
  // The primary monitor's top-left corner is the origin of desktop coordinates, so this point lies
  // on it.
  return MonitorFromHandle(::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));
}

TMonitor TScreen::MonitorFromPoint(TPoint p) const {
  return MonitorFromHandle(::MonitorFromPoint(p, MONITOR_DEFAULTTONEAREST));
}

TMonitor TScreen::MonitorFromWindow(HWND Wnd) const {
  return MonitorFromHandle(::MonitorFromWindow(Wnd, MONITOR_DEFAULTTONEAREST));
}

TMonitor TScreen::MonitorFromRect(const TRect& r) const {
  RECT rc = r;
  return MonitorFromHandle(::MonitorFromRect(&rc, MONITOR_DEFAULTTONEAREST));
}

// The origin can be negative: with a 1920-wide monitor to the left of an equally wide primary one,
// Left is -1920 and the width 3840.
TRect TScreen::DesktopRect() const {
  return Bounds(::GetSystemMetrics(SM_XVIRTUALSCREEN), ::GetSystemMetrics(SM_YVIRTUALSCREEN),
                ::GetSystemMetrics(SM_CXVIRTUALSCREEN), ::GetSystemMetrics(SM_CYVIRTUALSCREEN));
}

TRect TScreen::WorkAreaRect() const {
  // Stays an empty rectangle if the call fails; otherwise this is the primary monitor's area
  // without taskbars.
  RECT r{};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
  return r;
}

int TScreen::Width() const {
  return ::GetSystemMetrics(SM_CXSCREEN);
}
int TScreen::Height() const {
  return ::GetSystemMetrics(SM_CYSCREEN);
}

TPoint TScreen::CursorPos() const {
  POINT p{};
  ::GetCursorPos(&p);
  return p;
}

void TScreen::SetCursorPos(TPoint p) const {
  ::SetCursorPos(p.X, p.Y);
}

void TScreen::SetCursor(TCursor v) {
  FCursor = v;
  POINT p;
  ::GetCursorPos(&p);
  ::SetCursorPos(p.x, p.y); // makes the window under the mouse answer WM_SETCURSOR now
}

int TScreen::PixelsPerInch() const {
  return SystemDpi();
}

TFont& TScreen::HintFont() {
  if (!FHintFont) {
    FHintFont = std::make_unique<TFont>();
    NONCLIENTMETRICSW ncm{};
    ncm.cbSize = sizeof(ncm);
    // On failure the font keeps TFont's defaults. A later change of the system's status font is
    // not picked up, since this block runs once.
    if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(ncm), &ncm, 0))
      FHintFont->AssignLogFont(ncm.lfStatusFont);
    FHintFont->SetColor(clInfoText);
  }
  return *FHintFont;
}

} // namespace plat

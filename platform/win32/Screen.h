#pragma once
// TScreen: the forms in z-order, the fonts, the monitors and the desktop; and the one screen.

#include "platform/win32/Controls.h"
#include "platform/win32/ExtCtrls.h"

#include <atomic>
#include <exception>
#include <memory>
#include <typeinfo>
#include <vector>

#include "platform/win32/Form.h"

namespace plat {

// ---- TScreen -------------------------------------------------------------------------------------------

class TMonitor {
public:
  HMONITOR Handle = nullptr;
  int MonitorNum = 0;
  bool Primary = false;
  TRect BoundsRect;
  TRect WorkareaRect;
  int PixelsPerInch = USER_DEFAULT_DPI;
};

class TScreen {
public:
  // Forms with a window in z-order (topmost first), then forms without a window.
  int FormCount() const;
  TForm* Forms(int Index) const;
  TForm* ActiveForm() const;
  // Installed font family names, sorted, without duplicates.
  std::vector<String> Fonts() const;
  // Whether the font family Name is installed; enumerates that family alone, not every font.
  bool FontInstalled(const String& Name) const;
  int MonitorCount() const;
  TMonitor Monitors(int Index) const;
  TMonitor PrimaryMonitor() const;
  TMonitor MonitorFromPoint(TPoint p) const;
  TMonitor MonitorFromWindow(HWND Wnd) const;
  TMonitor MonitorFromRect(const TRect& r) const;
  // The bounding rectangle of all monitors (the virtual screen), in screen coordinates.
  TRect DesktopRect() const;
  // The primary monitor's work area (without the taskbar).
  TRect WorkAreaRect() const;
  int Width() const;
  int Height() const;
  TPoint CursorPos() const;
  void SetCursorPos(TPoint p) const;
  // A cursor for every window of the application while it is not crDefault.
  TCursor Cursor() const noexcept { return FCursor; }
  void SetCursor(TCursor v);
  // The system DPI.
  int PixelsPerInch() const;
  TFont& HintFont();

private:
  friend class TForm;
  friend class TApplication;
  std::vector<TForm*> FForms; // in creation order
  TCursor FCursor = TCursor::crDefault;
  std::unique_ptr<TFont> FHintFont;
};

struct TScreenRef {
  TScreen* operator->() const;
  TScreen& operator*() const { return *operator->(); }
  operator TScreen*() const { return operator->(); }
};
inline constexpr TScreenRef Screen{};

} // namespace plat

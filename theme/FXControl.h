#pragma once
// The theme-update interface of every themed form and control.
//
// Theme changes travel only through it: the theme manager calls UpdateTheme(true) on each open form that
// implements it, and a form or container passes the call on to its own themed components. A caller asks
// an object for it with plat::Supports<FXControl>(Obj) and uses it only when the answer is not null.
// Implementing it has no bearing on the implementer's lifetime: nobody frees an object through it.
//
// Beside it, the two messages a themed form sends the controls on it, which a control needs without
// knowing the form.

#include "graphics/Lum.ColorFunctions.h"

namespace lum {

// Sent to the direct child controls after the form moved / was resized: WParam 0, LParam the form.
inline constexpr unsigned WM_WINDOW_MOVE = 1537;
inline constexpr unsigned WM_WINDOW_RESIZE = 1538;

class FXControl {
public:
  // The interface's identity, as the rest of the pack's tooling knows it.
  static constexpr const wchar_t* IID = L"{5098EF5C-0451-490D-A0B2-24C414F21A24}";

  // Whether the implementer passes updates on to its own themed components.
  virtual bool IsContainer() = 0;
  // Re-read the theme and repaint; with UpdateChildren, also pass the call on.
  virtual void UpdateTheme(bool UpdateChildren) = 0;
  // The colour that children should treat as their background.
  virtual TColor Background() = 0;

protected:
  FXControl() = default;
  FXControl(const FXControl&) = default;
  FXControl& operator=(const FXControl&) = default;
  virtual ~FXControl() = default;
};

} // namespace lum

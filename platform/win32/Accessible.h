#pragma once
// What a window that draws its own parts tells a screen reader: an MSAA object (IAccessible) answering
// WM_GETOBJECT for the window's client area, with one simple element per part it draws (a button, a text,
// a progress bar, a menu row). Windows' UI Automation reads it through its MSAA bridge, so Narrator and NVDA
// both hear it.
//
// The window describes itself afresh at every question (TAccessibleSource), so names and states are never
// stale; child ids are the 1-based places in the list the source gives, and stay the same for a window whose
// parts do not change (an element that is not shown is listed as invisible, not left out).

#include "platform/SysUtils.h"
#include "platform/Types.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <vector>

struct IAccessible;

namespace plat {

struct TAccessibleItem {
  String Name; // the whole text, never a cut one
  String Value;
  String Description;
  String Shortcut;      // "Ctrl+O"; a menu row's access key
  String DefaultAction; // "Press", "Execute"; empty: none
  long Role = 0;        // ROLE_SYSTEM_*
  long State = 0;       // STATE_SYSTEM_*
  TRect Bounds;         // on the screen
  // Runs the default action. It must only post: a client's call may not wait for a dialog or a menu.
  std::function<void()> DoDefault;
};

struct TAccessibleTree {
  TAccessibleItem Self;
  std::vector<TAccessibleItem> Children;
  // The child that has the keyboard focus (its id), CHILDID_SELF for the object itself, -1 for none.
  long Focus = -1;
};

using TAccessibleSource = std::function<TAccessibleTree()>;

// One per window that answers for itself. The object it hands out may outlive the window in a client:
// once the host is gone, every call on it answers that the object is disconnected.
class TAccessibleHost {
public:
  explicit TAccessibleHost(TAccessibleSource Source);
  ~TAccessibleHost();
  TAccessibleHost(const TAccessibleHost&) = delete;
  TAccessibleHost& operator=(const TAccessibleHost&) = delete;

  // WM_GETOBJECT: answers a request for the client object and returns true; leaves others (the window's
  // frame, the caret) to the default handling.
  bool Answer(WPARAM WParam, LPARAM LParam, LRESULT& Result);
  // The object itself (a new reference), for callers in the same thread.
  IAccessible* Object();

  // The source, shared with the object so that the object can tell when the host is gone.
  struct TShared;

private:
  std::shared_ptr<TShared> FShared;
  IAccessible* FObject = nullptr;
};

// Tells screen readers that something of a window's client changed: EVENT_OBJECT_NAMECHANGE on a child
// when a result appears, EVENT_OBJECT_FOCUS when a menu row is highlighted.
void NotifyAccessible(DWORD Event, HWND Window, long ChildId);

} // namespace plat

#pragma once
// TDropArea: the drop view as a control of its own. Besides taking drops for the window and a click, it is a
// button for the keyboard and for screen readers: Tab reaches it, Enter or Space opens the dialog, a focus
// line shows while the keyboard brought the focus (never after a click), and it tells a screen reader
// what it is ("Open a file…", a button, Ctrl+O).

#include "platform/win32/StdCtrls.h"

namespace app {

class TDropArea : public plat::TPanel {
public:
  explicit TDropArea(plat::TComponent* AOwner);
  ~TDropArea() override;

  // The focus line shows: focused, and by the keyboard.
  bool FocusLineShown() const;
  // The focus line's inset from the edges and its width, at 96 DPI.
  static constexpr int FocusInset = 3, FocusWidth = 2;

protected:
  void Paint() override;
  void KeyDown(WORD& Key, plat::TShiftState Shift) override;
  void MouseDown(plat::TMouseButton Button, plat::TShiftState Shift, int X, int Y) override;
  void DoEnter() override;
  void DoExit() override;
  void WndProc(plat::TMessage& Message) override;

private:
  bool FByKeyboard = false;
};

} // namespace app

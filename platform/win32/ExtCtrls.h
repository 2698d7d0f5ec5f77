#pragma once
// TTimer: a message timer of the main thread.
//
// OnTimer runs on the main thread from the message loop, every Interval milliseconds while Enabled (the
// system may merge ticks that the loop could not serve in time). A timer is made, changed and freed on
// the main thread.

#include "platform/Classes.h"
#include "platform/win32/Graphics.h"

#include <windows.h>

#include <cstdint>

namespace plat {

class TTimer : public TComponent, public TObject {
public:
  explicit TTimer(TComponent* AOwner);
  ~TTimer() override;

  bool Enabled() const noexcept { return FEnabled; }
  void SetEnabled(bool v);
  // Milliseconds; 0 stops the timer.
  unsigned Interval() const noexcept { return FInterval; }
  void SetInterval(unsigned v);

  TNotifyEvent OnTimer;

  // Runs the timer's tick (the utility window calls it for WM_TIMER).
  static void Dispatch(UINT_PTR Id);

protected:
  // One tick: fires OnTimer.
  virtual void Timer();

private:
  void UpdateTimer();

  bool FEnabled = true;
  unsigned FInterval = 1000;
  UINT_PTR FId = 0;
  bool FRunning = false;
};

} // namespace plat

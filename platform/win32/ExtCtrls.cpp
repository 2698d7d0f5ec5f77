/*
 * Runs timers on the application's utility window. Each TTimer registers itself under its own id,
 * and Dispatch takes an id back to its object and fires OnTimer. Changes to the enabled state or
 * the interval go through UpdateTimer, which stops the system timer and starts it again if needed.
 */
#include "platform/win32/ExtCtrls.h"

#include "platform/win32/Forms.h"
#include "platform/Threads.h"

#include <unordered_map>

namespace plat {

namespace {

std::unordered_map<UINT_PTR, TTimer*>& Timers() {
  static std::unordered_map<UINT_PTR, TTimer*> map;
  return map;
}

UINT_PTR NextTimerId() {
  // Timers tick on the main thread's loop, and their list is the main thread's alone.
  SIGROVE_ASSERT_MAIN_THREAD(L"Making a timer");
  // Small ids are left to the application object's own timers.
  static UINT_PTR next = 0x100;
  return ++next;
}

} // namespace

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner), FId(NextTimerId()) {
  Timers().emplace(FId, this);
  UpdateTimer();
}

TTimer::~TTimer() {
  SIGROVE_ASSERT_MAIN_THREAD_NOEXCEPT(L"Freeing a timer");
  // Clearing this first makes UpdateTimer stop the timer without starting a new one.
  FEnabled = false;
  UpdateTimer();
  Timers().erase(FId);
}

void TTimer::SetEnabled(bool v) {
  SIGROVE_ASSERT_MAIN_THREAD(L"Starting or stopping a timer");
  if (v == FEnabled) return;
  FEnabled = v;
  UpdateTimer();
}

void TTimer::SetInterval(unsigned v) {
  SIGROVE_ASSERT_MAIN_THREAD(L"Changing a timer");
  if (v == FInterval) return;
  FInterval = v;
  UpdateTimer();
}

// FRunning tells whether a system timer exists. A restart begins the full interval anew.
void TTimer::UpdateTimer() {
  HWND wnd = Application->UtilityWindow();
  if (FRunning) {
    ::KillTimer(wnd, FId);
    FRunning = false;
  }
  if (!FEnabled || FInterval == 0) return;
  if (!::SetTimer(wnd, FId, FInterval, nullptr)) throw EOutOfResources(L"No more timers are available.");
  FRunning = true;
}

void TTimer::Timer() {
  if (OnTimer) OnTimer(this);
}

void TTimer::Dispatch(UINT_PTR Id) {
  auto it = Timers().find(Id);
  // A WM_TIMER already queued can arrive after its timer was freed; ids are not reused, so it
  // finds nothing.
  if (it == Timers().end()) return;
  TTimer* timer = it->second;
  if (!timer->FEnabled || timer->ComponentState().Contains(csDestroying)) return;
  try {
    timer->Timer();
  } catch (...) {
    Application->HandleException(timer);
  }
}

} // namespace plat

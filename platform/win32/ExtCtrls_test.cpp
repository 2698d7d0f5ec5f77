/*
 * Checks TTimer against a running message loop: ticks reach the creating thread while the timer is
 * enabled with a nonzero interval, an exception from OnTimer is reported without stopping the
 * timer, and destruction drops ticks already due.
 */
#include "platform/win32/ExtCtrls.h"

#include "platform/win32/Forms.h"
#include "platform/win32/Forms_testutil.h"

#include <gtest/gtest.h>

using namespace plat;
using namespace plat::test;

TEST(Timer, TicksOnTheMainThreadWhileEnabled) {
  TTimer timer(nullptr);
  timer.SetInterval(15);
  int ticks = 0;
  const DWORD mainThread = ::GetCurrentThreadId();
  bool onMain = true;
  timer.OnTimer = [&](TObject* sender) {
    ++ticks;
    onMain = onMain && ::GetCurrentThreadId() == mainThread && sender == &timer;
  };
  ASSERT_TRUE(PumpUntil([&] { return ticks >= 3; }));
  EXPECT_TRUE(onMain);

  timer.SetEnabled(false);
  const int stopped = ticks;
  // Pumping for 80 ms, several times the 15 ms interval, gives a stray tick time to show up.
  PumpFor(80);
  EXPECT_EQ(ticks, stopped);

  timer.SetInterval(0); // no interval: no ticks even when enabled
  timer.SetEnabled(true);
  PumpFor(60);
  EXPECT_EQ(ticks, stopped);
  timer.SetInterval(10);
  EXPECT_TRUE(PumpUntil([&] { return ticks > stopped; }));
}

TEST(Timer, AFailingTickIsReportedAndTheTimerGoesOn) {
  int reports = 0;
  Application->OnException = [&](TObject*, std::exception_ptr) { ++reports; };
  TTimer timer(nullptr);
  timer.SetInterval(10);
  timer.OnTimer = [](TObject*) { throw EInvalidOperation(L"tick failed"); };
  EXPECT_TRUE(PumpUntil([&] { return reports >= 2; }));
  // Application outlives the test and the handler refers to the local reports, so it must be
  // cleared before that goes out of scope.
  Application->OnException = nullptr;
}

TEST(Timer, AFreedTimerNeverTicks) {
  int ticks = 0;
  {
    TTimer timer(nullptr);
    timer.SetInterval(10);
    timer.OnTimer = [&](TObject*) { ++ticks; };
    ::Sleep(30); // let WM_TIMER become due before the timer goes
  }
  PumpFor(50);
  EXPECT_EQ(ticks, 0);
}

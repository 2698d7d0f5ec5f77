// The Windows side of thread priorities, seen from inside the thread.
#include "platform/Threads.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace plat {
namespace {

// Runs a real thread that records its own system priority, so the tests can compare it with the
// hint given before the start or during the run. Running reports that Execute has begun, and Gate
// can hold the reading back until a test has changed the priority.
class TPriorityProbe : public TThread {
public:
  int Seen = THREAD_PRIORITY_ERROR_RETURN;
  TEvent* Gate = nullptr; // when set, the probe looks only after the gate opens
  TEvent Running;
  // Execute uses the members of this class, so the thread must end before they are destroyed.
  ~TPriorityProbe() override { WaitForExit(); }

protected:
  void Execute() override {
    Running.SetEvent();
    if (Gate) Gate->WaitFor();
    Seen = ::GetThreadPriority(::GetCurrentThread());
  }
};

TEST(ThreadWin, PriorityHintsReachTheSystemThread) {
  const struct {
    TThreadPriority Hint;
    int Level;
  } Cases[] = {{TThreadPriority::tpIdle, THREAD_PRIORITY_IDLE},
               {TThreadPriority::tpLowest, THREAD_PRIORITY_LOWEST},
               {TThreadPriority::tpNormal, THREAD_PRIORITY_NORMAL},
               {TThreadPriority::tpHigher, THREAD_PRIORITY_ABOVE_NORMAL}};
  for (const auto& C : Cases) {
    TPriorityProbe Probe;
    Probe.SetPriority(C.Hint);
    Probe.Start();
    Probe.WaitFor();
    EXPECT_EQ(Probe.Seen, C.Level) << static_cast<int>(C.Hint);
  }
}

TEST(ThreadWin, APriorityChangeReachesARunningThread) {
  // Declared before Probe, so it is destroyed after the thread that waits on it.
  TEvent Gate;
  TPriorityProbe Probe;
  Probe.Gate = &Gate;
  Probe.Start();
  // Without this wait the change could come before the thread runs, which is the other test's
  // case.
  Probe.Running.WaitFor();
  Probe.SetPriority(TThreadPriority::tpLowest);
  Gate.SetEvent();
  Probe.WaitFor();
  EXPECT_EQ(Probe.Seen, THREAD_PRIORITY_LOWEST);
}

} // namespace
} // namespace plat

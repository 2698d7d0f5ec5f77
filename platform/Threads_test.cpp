/*
 * Exercises the hand-over queue, the thread class and the events against real worker threads, with
 * the test's own thread acting as the main thread. Workers block in TThread::Synchronize, and the
 * test serves, drops or shuts down their calls through CheckSynchronize, WaitFor, component
 * destruction or ShutdownSynchronize. The queue tests share a fixture whose wake hook counts
 * queued calls, so a test first waits for the count it needs and then acts, which fixes the order
 * without relying on sleeps. Plain variables shared with a worker are read after that worker has
 * been waited for, or touched only by procedures running on the main thread.
 */
#include "platform/Threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/Classes.h"

#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace plat {
namespace {

// The test's own thread is the main thread. The wake hook counts queued hand-overs, so a test can know a
// worker is blocked in the queue before the main thread acts.
class Handover : public ::testing::Test {
protected:
  void SetUp() override {
    SetMainThread();
    // The count rises before the event is set, so a waiter woken by the event already sees the new
    // number. The hook runs on the queuing worker, hence the atomic.
    SetWakeMainThread([this] {
      Queued.fetch_add(1);
      QueuedEvent.SetEvent();
    });
  }
  void TearDown() override {
    // The hook captures the fixture, so it is removed before the fixture goes away. The loop then
    // drains until CheckSynchronize answers that nothing was left.
    SetWakeMainThread(nullptr);
    while (CheckSynchronize()) {
    }
  }
  // Blocks until Count hand-overs have been queued since the test began.
  void AwaitQueued(int Count) {
    // The count decides, not the event: two quick SetEvent calls on an auto-reset event can merge
    // into one wake-up. The time limit only forces another look at the count.
    while (Queued.load() < Count)
      QueuedEvent.WaitFor(1000);
  }

  std::atomic<int> Queued{0};
  TEvent QueuedEvent{false};
};

// Runs a lambda as an ordinary (owner-freed) thread.
class TLambdaThread : public TThread {
public:
  explicit TLambdaThread(std::function<void()> Body) : FBody(std::move(Body)) {}
  // The wait has to happen here, because FBody is destroyed before the base destructor runs and
  // the body may still be using it.
  ~TLambdaThread() override {
    Terminate();
    WaitForExit();
  }

protected:
  void Execute() override { FBody(); }

private:
  std::function<void()> FBody;
};

TEST_F(Handover, OnTheMainThreadItRunsAtOnce) {
  bool Ran = false;
  EXPECT_EQ(TThread::Synchronize([&] { Ran = true; }), TSyncResult::Ran);
  EXPECT_TRUE(Ran);
  // A direct call never enters the queue, so there is nothing to serve and the hook has not
  // counted anything.
  EXPECT_FALSE(CheckSynchronize());
  EXPECT_EQ(Queued.load(), 0);
}

TEST_F(Handover, RunsOnTheMainThreadInTheOrderMade) {
  std::vector<std::string> Log;
  const auto Main = std::this_thread::get_id();
  bool AllOnMain = true;
  // Each procedure takes its own copy of the text but shares Log and AllOnMain by reference. They
  // need no lock, since the procedures run one after another on the main thread.
  auto Append = [&](std::string S) {
    return [&, S] {
      AllOnMain = AllOnMain && std::this_thread::get_id() == Main;
      Log.push_back(S);
    };
  };
  TLambdaThread A([&] {
    TThread::Synchronize(Append("a1"));
    TThread::Synchronize(Append("a2"));
  });
  TLambdaThread B([&] { TThread::Synchronize(Append("b1")); });
  A.Start();
  // Waiting for a1 before starting B is what makes a1 the older entry; starting both at once would
  // leave the order to the scheduler.
  AwaitQueued(1);
  B.Start();
  AwaitQueued(2);
  // a1 was queued before b1; a2 only after a1 has run.
  EXPECT_TRUE(CheckSynchronize());
  // a2 may be queued during the call above or only later. In the second case this wait serves it,
  // and either way it comes after b1.
  A.WaitFor();
  B.WaitFor();
  EXPECT_EQ(Log, (std::vector<std::string>{"a1", "b1", "a2"}));
  EXPECT_TRUE(AllOnMain);
}

TEST_F(Handover, WaitForServesTheWorkerItWaitsFor) {
  int Sum = 0;
  TLambdaThread Worker([&] {
    for (int I = 1; I <= 50; ++I)
      TThread::Synchronize([&, I] { Sum += I; });
  });
  Worker.Start();
  Worker.WaitFor(); // would block both threads for good if it did not serve the queue
  // 1 + 2 + ... + 50 = 50 * 51 / 2 = 1275, so a lost or repeated hand-over would change the sum.
  EXPECT_EQ(Sum, 1275);
}

// A join on the main thread runs inside whatever called it (a destructor, a setter): only the hand-overs of
// the thread it waits for may run there. Another worker's call stays queued for the message loop.
TEST_F(Handover, AJoinServesOnlyTheThreadItWaitsFor) {
  std::vector<std::string> Log;
  bool InJoin = false;
  TLambdaThread Foreign(
      [&] { TThread::Synchronize([&] { Log.push_back(InJoin ? "foreign in join" : "foreign"); }); });
  Foreign.Start();
  // The foreign call is queued first and therefore is the oldest entry when the join begins; a
  // join that served the queue in plain order would run it.
  AwaitQueued(1);
  TLambdaThread Waited([&] {
    for (int I = 0; I < 3; ++I)
      TThread::Synchronize([&] { Log.push_back(InJoin ? "own in join" : "own"); });
  });
  Waited.Start();
  InJoin = true;
  Waited.WaitFor();
  InJoin = false;
  EXPECT_EQ(Log, (std::vector<std::string>{"own in join", "own in join", "own in join"}));
  // Foreign has stayed blocked through the whole join. This call releases it with InJoin false, so
  // it logs the plain text as the fourth entry.
  EXPECT_TRUE(CheckSynchronize());
  Foreign.WaitFor();
  EXPECT_EQ(Log.back(), "foreign");
  EXPECT_EQ(Log.size(), 4u);
}

TEST_F(Handover, AnExceptionTravelsBackToTheWorker) {
  String Caught;
  bool SawConvertError = false;
  TLambdaThread Worker([&] {
    try {
      TThread::Synchronize([] { throw EConvertError(L"bad colour"); });
    } catch (const EConvertError& E) {
      SawConvertError = true;
      Caught = E.Message();
    }
  });
  Worker.Start();
  Worker.WaitFor();
  EXPECT_TRUE(SawConvertError);
  EXPECT_EQ(Caught, L"bad colour");
  // The body caught the exception itself, so nothing escaped Execute and no fatal exception is
  // kept.
  EXPECT_EQ(Worker.FatalException(), nullptr);
}

TEST_F(Handover, CheckSynchronizeWaitsForAHandoverToArrive) {
  bool Ran = false;
  TLambdaThread Worker([&] {
    // The delay lets the main thread normally reach its timed wait while the queue is still empty,
    // which is the case under test.
    TThread::Sleep(20);
    TThread::Synchronize([&] { Ran = true; });
  });
  Worker.Start();
  while (!Ran)
    CheckSynchronize(1000);
  Worker.WaitFor();
  EXPECT_TRUE(Ran);
}

TEST_F(Handover, OnlyTheMainThreadServesTheQueue) {
  bool Raised = false;
  TLambdaThread Worker([&] {
    try {
      CheckSynchronize();
    } catch (const EInvalidOperation&) {
      Raised = true;
    }
  });
  Worker.Start();
  Worker.WaitFor();
  EXPECT_TRUE(Raised);
}

TEST_F(Handover, TheMainThreadCheckRaisesOnlyOnAWorker) {
  // The function is called directly because the assertion macros compile to nothing unless
  // SIGROVE_THREAD_CHECKS is set.
  EXPECT_NO_THROW(CheckMainThread(L"Making a window"));
  std::wstring Raised;
  TLambdaThread Worker([&] {
    try {
      CheckMainThread(L"Making a window");
    } catch (const EAssertionFailed& E) {
      Raised = E.Message();
    }
  });
  Worker.Start();
  Worker.WaitFor();
  EXPECT_EQ(
      Raised,
      L"Making a window must run on the main thread; a worker hands it over with TThread::Synchronize.");
}

// ---- Targets that go away -----------------------------------------------------------------------------

TEST_F(Handover, ATargetDestroyedWithCallsQueuedReleasesItsWorkers) {
  auto Target = std::make_unique<TComponent>(nullptr);
  TComponent* Raw = Target.get();
  std::atomic<int> Gone{0};
  bool Touched = false;
  auto Body = [&] {
    if (TThread::Synchronize(Raw, [&] { Touched = true; }) == TSyncResult::TargetGone) Gone.fetch_add(1);
  };
  TLambdaThread A(Body), B(Body);
  A.Start();
  B.Start();
  // Both calls must already be pending when the target dies, so that they are dropped from the
  // queue and not refused on arrival.
  AwaitQueued(2);
  Target.reset();
  A.WaitFor();
  B.WaitFor();
  EXPECT_EQ(Gone.load(), 2);
  EXPECT_FALSE(Touched);

  // A worker that only now reaches its hand-over, with the dangling pointer, is refused at once.
  TLambdaThread Late([&] { Body(); });
  Late.Start();
  Late.WaitFor();
  EXPECT_EQ(Gone.load(), 3);
  EXPECT_FALSE(Touched);
  // Still 2: the late call was turned away before it was queued, so the wake hook did not fire a
  // third time.
  EXPECT_EQ(Queued.load(), 2);
}

TEST_F(Handover, AHandoverThatFreesAComponentDropsTheCallsQueuedForIt) {
  TComponent Owner(nullptr);
  auto* Child = new TComponent(&Owner);
  // Value initialisation gives Ran, the first enumerator, so Second can read TargetGone only if
  // the worker stored it.
  TSyncResult First{}, Second{};
  bool SecondRan = false;
  TLambdaThread A([&] { First = TThread::Synchronize([&] { delete Child; }); });
  TLambdaThread B([&] { Second = TThread::Synchronize(Child, [&] { SecondRan = true; }); });
  A.Start();
  AwaitQueued(1);
  B.Start();
  AwaitQueued(2);
  // Both calls are pending here. Running A's procedure deletes Child, which must drop B's call
  // even though the queue is being served at that moment.
  CheckSynchronize();
  A.WaitFor();
  B.WaitFor();
  EXPECT_EQ(First, TSyncResult::Ran);
  EXPECT_EQ(Second, TSyncResult::TargetGone);
  EXPECT_FALSE(SecondRan);
  EXPECT_EQ(Owner.ComponentCount(), 0);
}

// A control whose worker repaints it through the hand-over and whose destructor waits for that worker:
// the worker may be blocked in a hand-over for the control at the moment it is freed.
class TAnimatedControl : public TComponent {
public:
  // The references are set before the worker starts, as Animate uses them from its first round.
  TAnimatedControl(std::atomic<int>& Repaints, std::atomic<bool>& SawGone)
      : TComponent(nullptr), FRepaints(Repaints), FSawGone(SawGone) {
    FWorker = std::make_unique<TLambdaThread>([this] { Animate(); });
    FWorker->Start();
  }
  ~TAnimatedControl() override {
    // This must come before the wait. WaitFor serves the worker's own calls, so a pending repaint
    // would otherwise run on a control already in its destructor; dropping it also unblocks the
    // worker.
    Destroying(); // no hand-over reaches this control from here on
    FWorker->Terminate();
    FWorker->WaitFor();
  }

private:
  void Animate() {
    TComponentRef Self(this);
    while (!TThread::CheckTerminated()) {
      if (TThread::Synchronize(Self, [this] { FRepaints.fetch_add(1); }) != TSyncResult::Ran) {
        FSawGone = true;
        return;
      }
    }
  }
  std::atomic<int>& FRepaints;
  std::atomic<bool>& FSawGone;
  std::unique_ptr<TLambdaThread> FWorker;
};

TEST_F(Handover, AControlWaitingForItsWorkerInItsDestructorDoesNotDeadlock) {
  std::atomic<int> Repaints{0};
  std::atomic<bool> SawGone{false};
  auto Control = std::make_unique<TAnimatedControl>(Repaints, SawGone);
  while (Repaints.load() < 3)
    CheckSynchronize(1000);
  const int Before = Repaints.load();
  // Each repaint that ran was queued once, so one more than Before means a call is pending. With 3
  // repaints done, the fourth queued call is the one that the destructor must release.
  AwaitQueued(Before + 1); // the worker is blocked in its next hand-over
  Control.reset();
  EXPECT_TRUE(SawGone);
  EXPECT_EQ(Repaints.load(), Before);
}

TEST_F(Handover, AReferenceTellsAReusedAddressFromTheComponentItNamed) {
  // Building both components in the same buffer guarantees the reused address, which the heap
  // would give only by chance.
  alignas(TComponent) unsigned char Storage[sizeof(TComponent)];
  auto* First = new (Storage) TComponent(nullptr);
  TComponentRef Ref(First);
  EXPECT_TRUE(Ref.Alive());
  EXPECT_EQ(Ref.Get(), First);
  First->~TComponent();
  auto* Second = new (Storage) TComponent(nullptr);
  ASSERT_EQ(static_cast<void*>(Second), static_cast<void*>(First));
  EXPECT_FALSE(Ref.Alive());
  EXPECT_EQ(Ref.Get(), nullptr);
  TSyncResult Result{};
  bool Ran = false;
  // The reference holds the same address as the living Second, yet the call must be refused: the
  // address alone does not identify a component.
  TLambdaThread Worker([&] { Result = TThread::Synchronize(Ref, [&] { Ran = true; }); });
  Worker.Start();
  Worker.WaitFor();
  EXPECT_EQ(Result, TSyncResult::TargetGone);
  EXPECT_FALSE(Ran);
  // The component lives in a local buffer, so its destructor is called by hand and delete must not
  // be used.
  Second->~TComponent();
}

TEST_F(Handover, ShutdownReleasesPendingCallsAndRefusesNewOnes) {
  bool Ran = false;
  TSyncResult Pending{}, Later{};
  TLambdaThread Worker([&] {
    Pending = TThread::Synchronize([&] { Ran = true; });
    Later = TThread::Synchronize([&] { Ran = true; });
  });
  Worker.Start();
  // The first call has to be pending before the shutdown, so that one call is released and the
  // next one refused.
  AwaitQueued(1);
  ShutdownSynchronize();
  Worker.WaitFor();
  EXPECT_EQ(Pending, TSyncResult::ShutDown);
  EXPECT_EQ(Later, TSyncResult::ShutDown);
  EXPECT_FALSE(Ran);

  SetMainThread(); // reopens the queue
  TLambdaThread Again([&] { Later = TThread::Synchronize([&] { Ran = true; }); });
  Again.Start();
  // The reopened queue is served inside this wait, and Later changes from ShutDown to Ran.
  Again.WaitFor();
  EXPECT_EQ(Later, TSyncResult::Ran);
  EXPECT_TRUE(Ran);
}

// ---- TThread --------------------------------------------------------------------------------------------

// Signals when destroyed, so a test can see that a thread freed itself.
struct TDestroyedSignal {
  TEvent* Event;
  // Every destroyed instance signals, so the object is built in place; a temporary copy would set
  // the event too early.
  ~TDestroyedSignal() { Event->SetEvent(); }
};

class TSelfFreeing : public TThread {
public:
  TSelfFreeing(TEvent& Freed, bool Throw) : FSignal{&Freed}, FThrow(Throw) { SetFreeOnTerminate(true); }

protected:
  void Execute() override {
    if (FThrow) throw EReadError(L"unreadable");
  }

private:
  TDestroyedSignal FSignal;
  bool FThrow;
};

TEST(Thread, AThreadThatFreesItselfGoesAfterItsBodyEndsEvenByAnException) {
  for (bool Throw : {false, true}) {
    TEvent Freed;
    auto* T = new TSelfFreeing(Freed, Throw);
    T->Start();
    // The time limit turns a thread that never frees itself into a failed check and not a hang.
    EXPECT_EQ(Freed.WaitFor(10000), TWaitResult::wrSignaled) << "throw=" << Throw;
  }
}

TEST(Thread, AnAnonymousThreadRunsItsProcedureAndFreesItself) {
  TEvent Freed;
  std::atomic<bool> Ran{false};
  auto Signal = std::make_shared<TDestroyedSignal>(&Freed);
  TThread* T = TThread::CreateAnonymousThread([&Ran, Signal] { Ran = true; });
  // Giving up the test's share leaves the procedure as the only owner, so the event fires when the
  // thread's stored procedure is destroyed.
  Signal.reset();
  EXPECT_TRUE(T->FreeOnTerminate());
  EXPECT_FALSE(T->Started());
  T->Start();
  EXPECT_EQ(Freed.WaitFor(10000), TWaitResult::wrSignaled);
  EXPECT_TRUE(Ran);
}

TEST(Thread, MisuseRaisesClearErrors) {
  EXPECT_THROW(TLambdaThread([] {}).WaitFor(), EInvalidOperation); // never started
  {
    TLambdaThread T([] {});
    T.Start();
    EXPECT_THROW(T.Start(), EInvalidOperation);
    T.WaitFor();
    T.WaitFor(); // waiting again for a finished thread is harmless
  }
  {
    // The event holds the body inside Execute, which keeps T valid for the WaitFor check below. It
    // is shared because the thread may outlive this block.
    auto Go = std::make_shared<TEvent>();
    auto* T = new TLambdaThread([Go] { Go->WaitFor(); });
    T->SetFreeOnTerminate(true);
    T->Start();
    EXPECT_THROW(T->WaitFor(), EInvalidOperation); // it frees itself: nobody may wait for it
    Go->SetEvent();
  }
  // Execute is overridden only so that the type can be instantiated; the base constructor raises
  // because it is asked for a running thread.
  struct TEager : TThread {
    TEager() : TThread(false) {}
    void Execute() override {}
  };
  EXPECT_THROW(TEager(), EInvalidOperation);
}

TEST(Thread, TerminateAsksTheBodyToStopAndFreeingARunningThreadWaits) {
  std::atomic<int> Rounds{0};
  std::atomic<bool> Ended{false};
  {
    TLambdaThread T([&] {
      while (!TThread::CheckTerminated()) {
        Rounds.fetch_add(1);
        TThread::Sleep(1);
      }
      Ended = true;
    });
    T.Start();
    while (Rounds.load() < 2)
      TThread::Sleep(1);
    EXPECT_FALSE(T.Terminated());
  } // the destructor terminates and waits
  // Ended is set as the body's last step, so it is sure to be true here only because the
  // destructor waited. Both atomics are declared outside the block to outlive the thread.
  EXPECT_TRUE(Ended);
}

TEST(Thread, AnExceptionEndsTheBodyAndIsKept) {
  TLambdaThread T([] { throw EReadError(L"gone"); });
  T.Start();
  T.WaitFor();
  // A fatal assertion, since rethrowing a null exception_ptr is undefined behaviour.
  ASSERT_NE(T.FatalException(), nullptr);
  EXPECT_THROW(std::rethrow_exception(T.FatalException()), EReadError);
  EXPECT_TRUE(T.Finished());
}

TEST(Thread, CurrentThreadNamesTheRunningThread) {
  TThread* Seen = nullptr;
  TLambdaThread T([&] { Seen = TThread::CurrentThread(); });
  T.Start();
  T.WaitFor();
  EXPECT_EQ(Seen, &T);
  EXPECT_EQ(TThread::CurrentThread(), nullptr);
}

#if !defined(_WIN32)
TEST(Thread, ALowPriorityHintLowersTheThreadsPriority) {
  // Nice values run from -20 to 19, so -100 shows that the body never stored one. On Linux the
  // thread id makes getpriority answer for this thread alone.
  int Nice = -100;
  TLambdaThread T([&] { Nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid))); });
  T.SetPriority(TThreadPriority::tpLowest);
  T.Start();
  T.WaitFor();
  EXPECT_GT(Nice, 0);
}
#endif

// ---- TEvent ---------------------------------------------------------------------------------------------

TEST(Event, ManualResetStaysSignaledAutoResetLetsOneThrough) {
  TEvent Manual(true, false), Auto(false, false);
  EXPECT_EQ(Manual.WaitFor(1), TWaitResult::wrTimeout);
  Manual.SetEvent();
  Auto.SetEvent();
  EXPECT_EQ(Manual.WaitFor(0), TWaitResult::wrSignaled);
  EXPECT_EQ(Manual.WaitFor(0), TWaitResult::wrSignaled);
  EXPECT_EQ(Auto.WaitFor(0), TWaitResult::wrSignaled);
  // The previous wait consumed the single signal, so this one times out, whereas the manual event
  // let two waits through.
  EXPECT_EQ(Auto.WaitFor(1), TWaitResult::wrTimeout);
  Manual.ResetEvent();
  EXPECT_EQ(Manual.WaitFor(1), TWaitResult::wrTimeout);
  EXPECT_EQ(TEvent(true, true).WaitFor(0), TWaitResult::wrSignaled);
}

TEST(Event, ASignalFromAnotherThreadWakesTheWaiter) {
  // Ready is manual-reset and stays set, so the test works whether the signal comes before or
  // after the worker begins to wait.
  TEvent Ready, Reply(false);
  TLambdaThread T([&] {
    Ready.WaitFor();
    Reply.SetEvent();
  });
  T.Start();
  Ready.SetEvent();
  EXPECT_EQ(Reply.WaitFor(10000), TWaitResult::wrSignaled);
  T.WaitFor();
}

} // namespace
} // namespace plat

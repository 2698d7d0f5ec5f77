#pragma once
// Threads, events and the blocking hand-over to the main thread.
//
// The main thread owns every window and control. Other threads change them only by handing a procedure to
// the main thread with TThread::Synchronize, which blocks the caller until the procedure has run there.
// The main thread serves those hand-overs from its message loop (CheckSynchronize, woken through the hook
// set with SetWakeMainThread) and inside TThread::WaitFor, so a main thread that waits for a worker which
// is itself waiting for the main thread never deadlocks.
//
// A hand-over may name the component it acts on. When that component is destroyed (or starts being
// destroyed, see TComponent::Destroying) before the hand-over has run, the hand-over is dropped without
// running and the waiting thread gets TSyncResult::TargetGone. When the program shuts the queue
// (ShutdownSynchronize), every pending hand-over is released the same way with TSyncResult::ShutDown, and
// later ones return ShutDown at once: no thread is ever left blocked on a main thread that has stopped.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/SysUtils.h"

namespace plat {

class TComponent;

// A wait without a time limit.
inline constexpr std::uint32_t INFINITE_WAIT = 0xFFFFFFFFu;

// ---- The main thread ---------------------------------------------------------------------------------

// True on the thread that owns the windows: the thread that loaded the program, unless SetMainThread named
// another.
bool IsMainThread();

// Makes the calling thread the main thread and (re)opens the hand-over queue. The application calls it
// once at start-up.
void SetMainThread();

// Raises EAssertionFailed ("<What> must run on the main thread; a worker hands it over with
// TThread::Synchronize.") on any other thread; nothing on the main thread. For callers that check always.
void CheckMainThread(const wchar_t* What);
// The same for a place that cannot raise (a destructor): writes the message to stderr and aborts.
void CheckMainThreadOrAbort(const wchar_t* What) noexcept;

// Debug builds (SIGROVE_THREAD_CHECKS non-zero) check at the places where a call from a worker would be a
// silent fault: making a window, a timer, painting. Other builds compile the checks away.
#if defined(SIGROVE_THREAD_CHECKS) && SIGROVE_THREAD_CHECKS
#define SIGROVE_ASSERT_MAIN_THREAD(What) ::plat::CheckMainThread(What)
#define SIGROVE_ASSERT_MAIN_THREAD_NOEXCEPT(What) ::plat::CheckMainThreadOrAbort(What)
#else
#define SIGROVE_ASSERT_MAIN_THREAD(What) static_cast<void>(0)
#define SIGROVE_ASSERT_MAIN_THREAD_NOEXCEPT(What) static_cast<void>(0)
#endif

// Runs every pending hand-over on the calling (main) thread, in the order they were made. With a positive
// TimeoutMs and nothing pending, first waits up to that long for one to arrive. Answers whether anything
// was run or dropped. Raises EInvalidOperation when called on another thread.
bool CheckSynchronize(int TimeoutMs = 0);

// The hook that makes the main thread's message loop call CheckSynchronize soon. It is called on the
// thread that queued a hand-over, after queuing, so it must be safe to call from any thread (a posted
// message is). An empty hook (the default) suits a main thread that polls CheckSynchronize itself.
void SetWakeMainThread(std::function<void()> Hook);

// Closes the queue at program exit: pending hand-overs are released without running (their callers get
// TSyncResult::ShutDown) and new ones are refused the same way. Idempotent; SetMainThread reopens.
void ShutdownSynchronize();

// ---- Events --------------------------------------------------------------------------------------------

enum class TWaitResult { wrSignaled, wrTimeout };

// A manual- or auto-reset event. An auto-reset event lets exactly one waiter through per SetEvent.
class TEvent {
public:
  explicit TEvent(bool ManualReset = true, bool InitialState = false);
  TEvent(const TEvent&) = delete;
  TEvent& operator=(const TEvent&) = delete;

  void SetEvent();
  void ResetEvent();
  TWaitResult WaitFor(std::uint32_t TimeoutMs = INFINITE_WAIT);

private:
  std::mutex FMutex;
  std::condition_variable FCond;
  const bool FManualReset;
  bool FSignaled;
};

// ---- Threads -------------------------------------------------------------------------------------------

// The outcome of a hand-over for the thread that asked for it.
enum class TSyncResult {
  Ran,        // the procedure ran on the main thread (an exception it raised is rethrown to the caller)
  TargetGone, // the component it acts on was destroyed first; the procedure did not run
  ShutDown    // the program stopped serving hand-overs; the procedure did not run
};

// A scheduling hint; the lowest two ask the system for less CPU time, the rest keep the normal priority
// where raising it needs privileges.
enum class TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

// A weak reference to a component that is safe to carry to another thread: it knows when the component is
// gone, even if a new component later takes the same address. Take it on the main thread while the
// component is alive.
class TComponentRef {
public:
  TComponentRef() = default;
  explicit TComponentRef(TComponent* Component);

  // Still alive and not being destroyed. Any thread; the answer can change at once unless asked on the
  // main thread, which is where components are destroyed.
  bool Alive() const;
  // The component, or nullptr once it is gone. Main thread only.
  TComponent* Get() const;

private:
  friend class TThread;
  TComponent* FComponent = nullptr;
  std::uint64_t FGeneration = 0;
};

// A thread with a body to override (Execute). It is always created suspended and runs from Start(): a
// virtual body cannot run before the derived object is complete, so asking for a running thread in the
// constructor raises EInvalidOperation.
//
// Lifetime: an ordinary thread is freed by its owner; freeing it while it runs asks it to terminate and
// waits for it (serving hand-overs when done on the main thread). A thread with FreeOnTerminate frees
// itself when Execute returns, also by an exception; its owner must not touch it after Start().
// An exception that escapes Execute ends the thread quietly and is kept in FatalException().
class TThread {
public:
  explicit TThread(bool CreateSuspended = true);
  virtual ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // Starts the body. Raises EInvalidOperation when the thread was already started.
  void Start();
  // Asks the body to stop; the body looks at Terminated() and returns.
  void Terminate();
  bool Terminated() const { return FTerminated.load(std::memory_order_acquire); }
  // Waits until the body has returned. On the main thread it keeps serving this thread's own hand-overs
  // meanwhile (others stay queued for the message loop). Raises
  // EInvalidOperation for a thread that frees itself, one never started, or when called by the thread
  // itself.
  void WaitFor();
  bool Started() const { return FStarted.load(std::memory_order_acquire); }
  bool Finished() const { return FFinished.load(std::memory_order_acquire); }

  bool FreeOnTerminate() const { return FFreeOnTerminate.load(std::memory_order_acquire); }
  void SetFreeOnTerminate(bool Value) { FFreeOnTerminate.store(Value, std::memory_order_release); }

  TThreadPriority Priority() const { return FPriority.load(std::memory_order_acquire); }
  // Takes effect at once on a running thread, else when it starts.
  void SetPriority(TThreadPriority Value);

  // The exception that ended Execute, if any. Read it after WaitFor.
  std::exception_ptr FatalException() const { return FFatalException; }

  // Runs Proc on the main thread and waits until it has run; on the main thread it runs at once. An
  // exception raised by Proc is rethrown here. Answers Ran, or ShutDown when the queue is closed.
  static TSyncResult Synchronize(const std::function<void()>& Proc);
  // The same, tied to the component Proc acts on: if that component is destroyed before Proc runs, Proc
  // is dropped and the answer is TargetGone. Target is only compared, never dereferenced, off the main
  // thread, so a worker may pass a pointer to a component that is already gone. A null Target acts as
  // the untargeted form.
  static TSyncResult Synchronize(TComponent* Target, const std::function<void()>& Proc);
  static TSyncResult Synchronize(const TComponentRef& Target, const std::function<void()>& Proc);

  // A suspended thread that runs Proc and frees itself when Proc returns (FreeOnTerminate is set). The
  // caller sets the priority if it wishes and calls Start(); after that it must not touch the thread.
  static TThread* CreateAnonymousThread(std::function<void()> Proc);

  // The TThread whose body runs on the calling thread, or nullptr.
  static TThread* CurrentThread();
  // True when the calling thread is a TThread that was asked to terminate.
  static bool CheckTerminated();
  static void Sleep(std::uint32_t Milliseconds);

protected:
  virtual void Execute() = 0;

  // Waits for a started body to return, serving hand-overs when on the main thread; does nothing for a
  // thread never started, already finished, or when called by the thread itself. The base destructor
  // calls Terminate() and this, but by then a derived part is gone: a derived class whose body uses its
  // own members calls it (after Terminate(), if the body heeds it) in its own destructor.
  void WaitForExit() noexcept;

private:
  static void Run(TThread* Self);
  void ApplyPriority();

  std::thread FThread;
  std::mutex FStartMutex;
  std::atomic<bool> FStarted{false};
  std::atomic<bool> FFinished{false};
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FFreeOnTerminate{false};
  std::atomic<TThreadPriority> FPriority{TThreadPriority::tpNormal};
  std::mutex FJoinMutex;
  std::atomic<std::int64_t> FNativeId{0};
  std::exception_ptr FFatalException;
};

// A thread whose body is Body. Owned: its owner frees it, which asks the body to stop (Terminated()) and
// waits for it, so nobody asks a freed thread anything and the body never outlives what it uses. Made with
// FreeOnTerminate (CreateAnonymousThread), it frees itself instead.
class TBodyThread final : public TThread {
public:
  explicit TBodyThread(std::function<void()> Body) : FBody(std::move(Body)) {}
  ~TBodyThread() override {
    Terminate();
    WaitForExit();
  }

protected:
  void Execute() override {
    if (FBody) FBody();
  }

private:
  std::function<void()> FBody;
};

namespace detail {
// The component side of the hand-over's bookkeeping (called by TComponent).
void RegisterSyncTarget(const TComponent* Target);
void DropSyncTarget(const TComponent* Target, bool Unregister);
} // namespace detail

} // namespace plat

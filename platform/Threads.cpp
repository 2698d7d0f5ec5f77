#include "platform/Threads.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <unordered_map>

#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace plat {

namespace detail {
// The system side of thread priorities: Threads_win.cpp on Windows, below elsewhere.
std::int64_t CurrentNativeThreadId();
void SetNativeThreadPriority(std::int64_t NativeId, TThreadPriority Priority);
} // namespace detail

namespace {

// One hand-over waiting for the main thread. It lives on the stack of the thread that asked for it, which
// stays blocked until Finished is set under the queue's lock.
struct TSyncRequest {
  const std::function<void()>* Proc = nullptr;
  const TComponent* Target = nullptr;
  std::uint64_t Generation = 0;
  // The TThread whose body asked (nullptr for any other thread): a join serves only its own thread's.
  const TThread* Requester = nullptr;
  bool Finished = false;
  TSyncResult Result = TSyncResult::Ran;
  std::exception_ptr Error;
  std::condition_variable Done;
};

struct TTargetEntry {
  std::uint64_t Generation = 0;
  bool Destroying = false;
};

struct TSyncState {
  std::mutex Lock;
  // Woken when a hand-over is queued and when a thread finishes: the main thread waits on it in
  // CheckSynchronize and WaitFor.
  std::condition_variable MainWake;
  std::deque<TSyncRequest*> Queue;
  bool Closed = false;
  std::function<void()> WakeHook;
  std::unordered_map<const TComponent*, TTargetEntry> Targets;
  std::uint64_t NextGeneration = 1;
  std::atomic<std::thread::id> MainThread{std::this_thread::get_id()};
};

// Never destroyed: threads that outlive main() (ones that free themselves) may still ask for hand-overs
// while static objects are being torn down, and must find the queue closed rather than gone.
TSyncState& State() {
  static TSyncState* S = new TSyncState;
  return *S;
}

// The thread that loads the program is the main thread until the application says otherwise; at exit the
// queue is closed so that no worker stays blocked on a main thread that has stopped.
struct TProcessHooks {
  TProcessHooks() { State(); }
  ~TProcessHooks() { ShutdownSynchronize(); }
} ProcessHooks;

thread_local TThread* CurrentTThread = nullptr;

// Under the queue's lock.
bool TargetAlive(const TSyncState& S, const TComponent* Target, std::uint64_t Generation) {
  if (!Target) return true;
  auto It = S.Targets.find(Target);
  return It != S.Targets.end() && !It->second.Destroying && It->second.Generation == Generation;
}

// Under the queue's lock: ends a request without running it.
void Release(TSyncRequest* R, TSyncResult Result) {
  R->Result = Result;
  R->Finished = true;
  R->Done.notify_all();
}

// Serves one request already taken out of the queue; L holds the queue's lock on entry and on return.
void Serve(TSyncState& S, std::unique_lock<std::mutex>& L, TSyncRequest* R) {
  if (!TargetAlive(S, R->Target, R->Generation)) {
    Release(R, TSyncResult::TargetGone);
    return;
  }
  L.unlock();
  std::exception_ptr Error;
  try {
    (*R->Proc)();
  } catch (...) {
    Error = std::current_exception();
  }
  L.lock();
  R->Error = Error;
  Release(R, TSyncResult::Ran);
}

TSyncResult Handover(const TComponent* Target, std::uint64_t Generation, const std::function<void()>& Proc) {
  TSyncState& S = State();
  if (IsMainThread()) {
    if (Target) {
      std::lock_guard L(S.Lock);
      if (!TargetAlive(S, Target, Generation)) return TSyncResult::TargetGone;
    }
    Proc();
    return TSyncResult::Ran;
  }

  TSyncRequest R;
  R.Proc = &Proc;
  R.Target = Target;
  R.Generation = Generation;
  R.Requester = CurrentTThread;
  std::function<void()> Wake;
  {
    std::lock_guard L(S.Lock);
    if (S.Closed) return TSyncResult::ShutDown;
    if (!TargetAlive(S, Target, Generation)) return TSyncResult::TargetGone;
    S.Queue.push_back(&R);
    Wake = S.WakeHook;
    S.MainWake.notify_all();
  }
  if (Wake) {
    // The request is queued and lives on this stack: whatever the hook does, this thread must wait for
    // the main thread to finish with it.
    try {
      Wake();
    } catch (...) {
    }
  }
  std::unique_lock L(S.Lock);
  R.Done.wait(L, [&] { return R.Finished; });
  if (R.Error) std::rethrow_exception(R.Error);
  return R.Result;
}

} // namespace

// ---- The main thread ---------------------------------------------------------------------------------

bool IsMainThread() {
  return State().MainThread.load() == std::this_thread::get_id();
}

namespace {
String OffMainThreadMessage(const wchar_t* What) {
  return String(What) + L" must run on the main thread; a worker hands it over with TThread::Synchronize.";
}
} // namespace

void CheckMainThread(const wchar_t* What) {
  if (!IsMainThread()) throw EAssertionFailed(OffMainThreadMessage(What));
}

void CheckMainThreadOrAbort(const wchar_t* What) noexcept {
  if (IsMainThread()) return;
  std::fprintf(stderr, "%s\n", WideToUtf8(OffMainThreadMessage(What)).c_str());
  std::fflush(stderr);
  std::abort();
}

void SetMainThread() {
  TSyncState& S = State();
  S.MainThread.store(std::this_thread::get_id());
  std::lock_guard L(S.Lock);
  S.Closed = false;
}

void SetWakeMainThread(std::function<void()> Hook) {
  TSyncState& S = State();
  std::lock_guard L(S.Lock);
  S.WakeHook = std::move(Hook);
}

bool CheckSynchronize(int TimeoutMs) {
  if (!IsMainThread()) throw EInvalidOperation(L"Hand-overs can only be served on the main thread.");
  TSyncState& S = State();
  std::unique_lock L(S.Lock);
  if (S.Queue.empty() && TimeoutMs > 0)
    S.MainWake.wait_for(L, std::chrono::milliseconds(TimeoutMs), [&] { return !S.Queue.empty(); });
  bool Any = false;
  // One at a time: a procedure may destroy a component that later requests act on, and those must still
  // be in the queue to be dropped.
  while (!S.Queue.empty()) {
    TSyncRequest* R = S.Queue.front();
    S.Queue.pop_front();
    Any = true;
    Serve(S, L, R);
  }
  return Any;
}

void ShutdownSynchronize() {
  TSyncState& S = State();
  std::lock_guard L(S.Lock);
  S.Closed = true;
  for (TSyncRequest* R : S.Queue)
    Release(R, TSyncResult::ShutDown);
  S.Queue.clear();
  S.MainWake.notify_all();
}

namespace detail {

void RegisterSyncTarget(const TComponent* Target) {
  TSyncState& S = State();
  std::lock_guard L(S.Lock);
  S.Targets[Target] = TTargetEntry{S.NextGeneration++, false};
}

void DropSyncTarget(const TComponent* Target, bool Unregister) {
  TSyncState& S = State();
  std::lock_guard L(S.Lock);
  if (Unregister) {
    S.Targets.erase(Target);
  } else if (auto It = S.Targets.find(Target); It != S.Targets.end()) {
    It->second.Destroying = true;
  }
  std::erase_if(S.Queue, [&](TSyncRequest* R) {
    if (R->Target != Target) return false;
    Release(R, TSyncResult::TargetGone);
    return true;
  });
}

} // namespace detail

// ---- TComponentRef -----------------------------------------------------------------------------------

TComponentRef::TComponentRef(TComponent* Component) : FComponent(Component) {
  if (!Component) return;
  TSyncState& S = State();
  std::lock_guard L(S.Lock);
  auto It = S.Targets.find(Component);
  if (It != S.Targets.end() && !It->second.Destroying) FGeneration = It->second.Generation;
}

bool TComponentRef::Alive() const {
  if (!FComponent || FGeneration == 0) return false;
  TSyncState& S = State();
  std::lock_guard L(S.Lock);
  return TargetAlive(S, FComponent, FGeneration);
}

TComponent* TComponentRef::Get() const {
  return Alive() ? FComponent : nullptr;
}

// ---- TEvent ------------------------------------------------------------------------------------------

TEvent::TEvent(bool ManualReset, bool InitialState) : FManualReset(ManualReset), FSignaled(InitialState) {}

void TEvent::SetEvent() {
  std::lock_guard L(FMutex);
  FSignaled = true;
  if (FManualReset)
    FCond.notify_all();
  else
    FCond.notify_one();
}

void TEvent::ResetEvent() {
  std::lock_guard L(FMutex);
  FSignaled = false;
}

TWaitResult TEvent::WaitFor(std::uint32_t TimeoutMs) {
  std::unique_lock L(FMutex);
  auto Ready = [&] { return FSignaled; };
  if (TimeoutMs == INFINITE_WAIT)
    FCond.wait(L, Ready);
  else if (!FCond.wait_for(L, std::chrono::milliseconds(TimeoutMs), Ready))
    return TWaitResult::wrTimeout;
  if (!FManualReset) FSignaled = false;
  return TWaitResult::wrSignaled;
}

// ---- TThread -----------------------------------------------------------------------------------------

TThread::TThread(bool CreateSuspended) {
  if (!CreateSuspended)
    throw EInvalidOperation(L"A thread is created suspended and runs from Start(); it cannot start while "
                            L"it is being constructed.");
}

TThread::~TThread() {
  if (Started() && !Finished() && CurrentTThread != this) {
    Terminate();
    WaitForExit();
  }
  std::lock_guard L(FJoinMutex);
  if (FThread.joinable()) {
    // A body that frees its own (not self-freeing) thread object cannot join itself.
    if (FThread.get_id() == std::this_thread::get_id())
      FThread.detach();
    else
      FThread.join();
  }
}

void TThread::Start() {
  if (FStarted.exchange(true)) throw EInvalidOperation(L"The thread has already been started.");
  // The new thread waits on this lock until FThread is stored: a thread that frees itself may be gone the
  // moment it runs, so this is the last time the caller touches it.
  std::lock_guard L(FStartMutex);
  try {
    FThread = std::thread(&TThread::Run, this);
  } catch (const std::system_error& E) {
    FStarted.store(false);
    throw EInvalidOperation(L"The system could not start a thread: " + Utf8ToWide(E.what()));
  }
}

void TThread::Run(TThread* Self) {
  { std::lock_guard L(Self->FStartMutex); }
  CurrentTThread = Self;
  Self->FNativeId.store(detail::CurrentNativeThreadId());
  Self->ApplyPriority();
  try {
    Self->Execute();
  } catch (...) {
    Self->FFatalException = std::current_exception();
  }
  CurrentTThread = nullptr;
  Self->FNativeId.store(0);
  if (Self->FreeOnTerminate()) {
    Self->FThread.detach();
    Self->FFinished.store(true, std::memory_order_release);
    delete Self;
    return;
  }
  Self->FFinished.store(true, std::memory_order_release);
  // Past this point the owner may free the object (it joins first); only the shared state is touched.
  TSyncState& S = State();
  std::lock_guard L(S.Lock);
  S.MainWake.notify_all();
}

void TThread::Terminate() {
  FTerminated.store(true, std::memory_order_release);
}

void TThread::WaitFor() {
  if (!Started()) throw EInvalidOperation(L"Cannot wait for a thread that has not been started.");
  if (FreeOnTerminate()) throw EInvalidOperation(L"Cannot wait for a thread that frees itself.");
  if (CurrentTThread == this) throw EInvalidOperation(L"A thread cannot wait for itself.");
  WaitForExit();
}

void TThread::WaitForExit() noexcept {
  if (!Started() || CurrentTThread == this) return;
  if (IsMainThread()) {
    // Only this thread's own hand-overs run here: a join happens inside destructors and setters, where
    // another component's callback must not run. The others stay queued for the message loop, whose wake
    // message is already posted.
    TSyncState& S = State();
    std::unique_lock L(S.Lock);
    while (!Finished()) {
      auto Own = std::find_if(S.Queue.begin(), S.Queue.end(),
                              [this](TSyncRequest* R) { return R->Requester == this; });
      if (Own == S.Queue.end()) {
        S.MainWake.wait(L);
        continue;
      }
      TSyncRequest* R = *Own;
      S.Queue.erase(Own);
      Serve(S, L, R);
    }
  }
  std::lock_guard L(FJoinMutex);
  if (FThread.joinable()) FThread.join();
}

void TThread::SetPriority(TThreadPriority Value) {
  FPriority.store(Value);
  if (!Finished()) ApplyPriority();
}

void TThread::ApplyPriority() {
  if (std::int64_t Id = FNativeId.load()) detail::SetNativeThreadPriority(Id, FPriority.load());
}

TThread* TThread::CreateAnonymousThread(std::function<void()> Proc) {
  auto* Thread = new TBodyThread(std::move(Proc));
  Thread->SetFreeOnTerminate(true);
  return Thread;
}

TSyncResult TThread::Synchronize(const std::function<void()>& Proc) {
  return Handover(nullptr, 0, Proc);
}

TSyncResult TThread::Synchronize(TComponent* Target, const std::function<void()>& Proc) {
  if (!Target) return Handover(nullptr, 0, Proc);
  std::uint64_t Generation = 0;
  {
    TSyncState& S = State();
    std::lock_guard L(S.Lock);
    auto It = S.Targets.find(Target);
    if (It == S.Targets.end() || It->second.Destroying) return TSyncResult::TargetGone;
    Generation = It->second.Generation;
  }
  return Handover(Target, Generation, Proc);
}

TSyncResult TThread::Synchronize(const TComponentRef& Target, const std::function<void()>& Proc) {
  if (!Target.FComponent) return Handover(nullptr, 0, Proc);
  if (Target.FGeneration == 0) return TSyncResult::TargetGone;
  return Handover(Target.FComponent, Target.FGeneration, Proc);
}

TThread* TThread::CurrentThread() {
  return CurrentTThread;
}

bool TThread::CheckTerminated() {
  return CurrentTThread && CurrentTThread->Terminated();
}

void TThread::Sleep(std::uint32_t Milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(Milliseconds));
}

#if !defined(_WIN32)
namespace detail {

std::int64_t CurrentNativeThreadId() {
  return static_cast<std::int64_t>(::syscall(SYS_gettid));
}

// Linux gives each thread its own nice value. Lowering a priority always works; raising it above normal
// needs privileges the program does not ask for, so the higher hints keep the normal priority.
void SetNativeThreadPriority(std::int64_t NativeId, TThreadPriority Priority) {
  int Nice = 0;
  switch (Priority) {
  case TThreadPriority::tpIdle:
    Nice = 19;
    break;
  case TThreadPriority::tpLowest:
    Nice = 10;
    break;
  case TThreadPriority::tpLower:
    Nice = 5;
    break;
  default:
    Nice = 0;
    break;
  }
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(NativeId), Nice);
}

} // namespace detail
#endif

} // namespace plat

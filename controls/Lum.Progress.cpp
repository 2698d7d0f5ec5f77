#include "controls/Lum.Progress.h"

#include "platform/ScopeExit.h"

#include <chrono>
#include <cmath>
#include <functional>

namespace lum {

using plat::TSyncResult;
using plat::TThread;

namespace {
constexpr auto StepPause = std::chrono::milliseconds(10);
}

namespace {
// A worker owned by the motion, below the window's own work.
std::unique_ptr<plat::TBodyThread> MakeWorker(std::function<void()> Body) {
  auto Worker = std::make_unique<plat::TBodyThread>(std::move(Body));
  Worker->SetPriority(plat::TThreadPriority::tpLowest);
  return Worker;
}
} // namespace

FXProgressMotion::TSegment FXProgressMotion::Step(TSegment S, int W) noexcept {
  S.Offset += S.LengthState == 0 ? W / 30 : W / 20;
  const bool Wrap = S.Offset >= W;
  if (Wrap) S.LengthState = S.LengthState == 0 ? 1 : 0;
  S.InterSize = static_cast<int>(std::ceil(S.LengthState == 0 ? W / 3.0 : W / 2.2));
  if (Wrap) S.Offset = -S.InterSize;
  return S;
}

FXProgressMotion::FXProgressMotion(plat::TComponent& Target, THost& Host) : FTarget(Target), FHost(Host) {}

FXProgressMotion::~FXProgressMotion() {
  Stop();
}

FXProgressMotion::TSegment FXProgressMotion::Segment() const noexcept {
  return TSegment{FOffset.load(), FInterSize.load(), FLengthState.load()};
}

bool FXProgressMotion::Paused() const {
  std::lock_guard<std::mutex> L(FLock);
  return FPaused;
}

void FXProgressMotion::Resume() {
  {
    std::lock_guard<std::mutex> L(FLock);
    if (!FPaused) return;
    FPaused = false;
  }
  FWake.notify_all();
}

bool FXProgressMotion::Repaint(const TSegment* Unseen, bool* Visible) {
  try {
    const TSyncResult R = TThread::Synchronize(&FTarget, [&] {
      // Runs on the main thread, the only one that touches FInHandOver.
      ++FInHandOver;
      const plat::TScopeExit Leave([this]() noexcept { --FInHandOver; });
      bool Seen = true;
      if (Unseen && !FHost.MotionVisible()) {
        Seen = false;
        // The step is taken back and the pause marked here, on the main thread, so that a paint arriving
        // before the worker waits still wakes it and the bar goes on from where it was.
        FOffset.store(Unseen->Offset);
        FInterSize.store(Unseen->InterSize);
        FLengthState.store(Unseen->LengthState);
        std::lock_guard<std::mutex> L(FLock);
        FPaused = true;
      }
      if (Visible) *Visible = Seen;
      if (Seen) FHost.MotionRepaint();
    });
    return R == TSyncResult::Ran;
  } catch (...) {
    // A repaint that fails ends the motion; the control stays as it was.
    return false;
  }
}

void FXProgressMotion::SlideBody(float Target) {
  TThread* Self = TThread::CurrentThread();
  const auto Stopped = [&] { return FStopping || Self->Terminated(); };
  const plat::TScopeExit End([this]() noexcept {
    std::lock_guard<std::mutex> L(FLock);
    FSlideRunning.store(false);
  });
  for (;;) {
    while (FProgressPos.load() < SlideSteps) {
      const int Pos = FProgressPos.load();
      FValueAdd.store(static_cast<float>(SlideSteps - Pos) / SlideSteps * FValueAddMax.load());
      if (!Repaint(nullptr, nullptr)) return;
      FProgressPos.fetch_add(1);
      {
        std::unique_lock<std::mutex> L(FLock);
        if (FWake.wait_for(L, StepPause, Stopped)) return;
      }
      const float Now = FValue.load();
      if (Now != Target) {
        // A new value during the slide: it goes on from the target it had.
        FValueAdd.store(Target - Now);
        FValueAddMax.store(Target - Now);
        FProgressPos.store(0);
        Target = Now;
      }
    }
    {
      std::lock_guard<std::mutex> L(FLock);
      const float Now = FValue.load();
      if (Now != Target && !Stopped()) {
        // Set after the last step was taken: the main thread saw this slide still running.
        FValueAdd.store(Target - Now);
        FValueAddMax.store(Target - Now);
        FProgressPos.store(0);
        Target = Now;
        continue;
      }
      FValueAdd.store(0);
      FSlideRunning.store(false);
    }
    Repaint(nullptr, nullptr);
    return;
  }
}

void FXProgressMotion::SweepBody() {
  TThread* Self = TThread::CurrentThread();
  const auto Stopped = [&] { return FStopping || Self->Terminated(); };
  while (FThreadActive.load() && !Self->Terminated()) {
    const TSegment Before = Segment();
    const TSegment After = Step(Before, FWidth.load());
    FOffset.store(After.Offset);
    FInterSize.store(After.InterSize);
    FLengthState.store(After.LengthState);
    bool Visible = true;
    if (!Repaint(&Before, &Visible)) break;
    std::unique_lock<std::mutex> L(FLock);
    if (!Visible) {
      // Nobody sees the bar: the worker sleeps until the bar is painted.
      FWake.wait(L, [&] { return !FPaused || Stopped(); });
      if (Stopped()) break;
      continue;
    }
    if (FWake.wait_for(L, StepPause, Stopped)) break;
  }
  FThreadFinishedEvent.SetEvent();
}

void FXProgressMotion::JoinRetired() {
  if (FInHandOver == 0) FRetired.clear();
}

void FXProgressMotion::SetValue(float NewValue, bool Slide) {
  const float Old = FValue.load();
  if (NewValue == Old) return;
  std::unique_lock<std::mutex> L(FLock);
  FValue.store(NewValue);
  if (!Slide || FSlideRunning.load()) return; // a running slide turns to the new value by itself
  FValueAdd.store(Old - NewValue);
  FValueAddMax.store(Old - NewValue);
  FProgressPos.store(0);
  FSlideRunning.store(true);
  L.unlock();
  if (FSlideThread) {
    // The last slide has ended its steps; it may still be handing over its last repaint.
    FSlideThread->Terminate();
    FRetired.push_back(std::move(FSlideThread));
  }
  JoinRetired();
  FSlideThread = MakeWorker([this, NewValue] { SlideBody(NewValue); });
  FSlideThread->Start();
}

void FXProgressMotion::SetIndeterminate(bool Active, bool Designing) {
  if (Active == FThreadActive.load()) return;
  FThreadActive.store(Active);
  if (Active) {
    FOffset.store(0);
    if (Designing) {
      FInterSize.store(FWidth.load());
      return;
    }
    FValueAdd.store(0);
    JoinRetired();
    {
      std::lock_guard<std::mutex> L(FLock);
      FPaused = false;
    }
    FThreadFinishedEvent.ResetEvent();
    FSweepThread = MakeWorker([this] { SweepBody(); });
    FSweepThread->Start();
    return;
  }
  if (!FSweepThread) return;
  FSweepThread->Terminate();
  FWake.notify_all();
  FRetired.push_back(std::move(FSweepThread));
  // Inside one of the worker's own hand-overs the worker waits for us: it is joined later instead.
  JoinRetired();
}

void FXProgressMotion::Stop() {
  {
    std::lock_guard<std::mutex> L(FLock);
    FStopping = true;
  }
  FProgressPos.store(SlideSteps);
  FThreadActive.store(false);
  for (auto* Worker : {FSlideThread.get(), FSweepThread.get()})
    if (Worker) Worker->Terminate();
  for (auto& Worker : FRetired)
    Worker->Terminate();
  FWake.notify_all();
  FSlideThread.reset();
  FSweepThread.reset();
  FRetired.clear();
  std::lock_guard<std::mutex> L(FLock);
  FStopping = false;
  FPaused = false;
}

} // namespace lum

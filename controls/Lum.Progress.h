#pragma once
// The pack's progress bar: a thin rounded track with a rounded bar over it in the theme's accent colour.
// Four kinds: Normal shows a percentage, Intermediate sweeps a segment across the control endlessly,
// Paused and Error show the percentage in a warning or an error colour. A new value slides to its place.
//
// FXProgressMotion (portable) is the moving part: the value slide and the indeterminate sweep, each run by
// a worker thread that changes only the motion's own atomic fields and has every repaint done on the main
// thread through a hand-over tied to the control. The control owns its workers: it waits for them when the
// kind changes and when it is destroyed (it enters its destroying state first, so a pending repaint is
// dropped instead of reaching a half-destroyed control). The sweep pauses while the bar cannot be seen and
// goes on from where it was when the bar is painted again.

#include "controls/Lum.Types.h"
#include "platform/Classes.h"
#include "platform/Threads.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#ifdef _WIN32
#include "controls/Lum.Controls.h"
#include "theme/FXControl.h"
#include "theme/Lum.Colors.h"
#endif

namespace lum {

class FXProgressMotion {
public:
  // The number of steps of a value slide (about 10 ms each).
  static constexpr int SlideSteps = 25;

  // The control side. Both run on the main thread, inside a worker's hand-over.
  class THost {
  public:
    // Lay out from the present values and repaint.
    virtual void MotionRepaint() = 0;
    // Whether the bar can be seen now (shown, its parents shown, its form not minimised).
    virtual bool MotionVisible() = 0;

  protected:
    ~THost() = default;
  };

  // One position of the indeterminate segment: its left offset, its width and the phase (0 short and
  // slower, 1 long and faster).
  struct TSegment {
    int Offset = 0;
    int InterSize = 0;
    int LengthState = 0;
    bool operator==(const TSegment&) const = default;
  };
  // The segment one step later in a bar W pixels wide.
  static TSegment Step(TSegment S, int W) noexcept;

  // Hand-overs are tied to Target (the control), which must outlive the motion or be destroying when the
  // motion is freed.
  FXProgressMotion(plat::TComponent& Target, THost& Host);
  // Stops both workers and waits for them.
  ~FXProgressMotion();
  FXProgressMotion(const FXProgressMotion&) = delete;
  FXProgressMotion& operator=(const FXProgressMotion&) = delete;

  // -- Main thread.
  float Value() const noexcept { return FValue.load(); }
  // Stores the value; with Slide, the shown value moves from the old one to it in SlideSteps steps (a
  // running slide turns to the new value from the target it had).
  void SetValue(float NewValue, bool Slide);
  // What the bar shows: the value plus the offset of a running slide.
  float ShownValue() const noexcept { return FValue.load() + FValueAdd.load(); }
  float ValueAdd() const noexcept { return FValueAdd.load(); }
  bool Sliding() const noexcept { return FSlideRunning.load(); }

  // The width the sweep moves across (the bar's drawing rectangle); read by the worker at each step.
  void SetWidth(int W) noexcept { FWidth.store(W); }
  // Starts or stops the sweep. Designing: no worker, one static segment as wide as the bar. Stopping waits
  // for the worker (serving its hand-overs), except inside one of its own hand-overs, where the wait is
  // left to the next stop or to destruction.
  void SetIndeterminate(bool Active, bool Designing = false);
  bool Indeterminate() const noexcept { return FThreadActive.load(); }
  TSegment Segment() const noexcept;
  // The sweep is waiting for the bar to be seen again.
  bool Paused() const;
  // The bar is being painted: a paused sweep goes on.
  void Resume();
  // Ends both workers and waits for them.
  void Stop();

  // Signalled by the sweep's worker when it ends (for those who wait on it).
  plat::TEvent& ThreadFinishedEvent() noexcept { return FThreadFinishedEvent; }

private:
  using TWorker = plat::TBodyThread;
  void SlideBody(float Target);
  void SweepBody();
  // A repaint on the main thread. With Unseen, a bar nobody can see is not repainted: the segment goes
  // back to *Unseen and the sweep is marked paused.
  bool Repaint(const TSegment* Unseen, bool* Visible);
  void JoinRetired();

  plat::TComponent& FTarget;
  THost& FHost;

  std::atomic<float> FValue{0};
  std::atomic<float> FValueAdd{0};
  std::atomic<float> FValueAddMax{0};
  std::atomic<int> FProgressPos{SlideSteps};
  std::atomic<bool> FSlideRunning{false};

  std::atomic<int> FWidth{0};
  std::atomic<int> FOffset{0};
  std::atomic<int> FInterSize{0};
  std::atomic<int> FLengthState{0};
  std::atomic<bool> FThreadActive{false};
  plat::TEvent FThreadFinishedEvent{true, false};

  // Guards the slide's hand-off between main thread and worker, and the sweep's pause and stop.
  mutable std::mutex FLock;
  std::condition_variable FWake;
  bool FPaused = false;
  bool FStopping = false;
  int FInHandOver = 0; // a worker's repaint is running on the main thread

  std::unique_ptr<TWorker> FSlideThread;
  std::unique_ptr<TWorker> FSweepThread;
  std::vector<std::unique_ptr<TWorker>> FRetired;
};

#ifdef _WIN32
class FXProgress : public FXWindowsControl, public FXControl, private FXProgressMotion::THost {
public:
  explicit FXProgress(plat::TComponent* AOwner);
  ~FXProgress() override;

  const plat::TPropertyTable* PublishedProperties() const override { return &ClassProperties(); }
  static const plat::TPropertyTable& ClassProperties();

  float Value() const noexcept { return FMotion->Value(); }
  void SetValue(float Value);
  bool Animations() const noexcept { return FAnimations; }
  void SetAnimations(bool Value) noexcept { FAnimations = Value; }
  FXProgressKind ProgressKind() const noexcept { return FProgressKind; }
  void SetProgressKind(FXProgressKind Value);
  int ProgressHeight() const noexcept { return FProgressHeight; }
  void SetProgressHeight(int Value);
  int ProgressLineHeight() const noexcept { return FProgressLineHeight; }
  void SetProgressLineHeight(int Value);

  FXCompleteColorSets& CustomColors() noexcept { return *FCustomColors; }
  FXCompleteColorSets* CustomColorsObject() const noexcept { return FCustomColors.get(); }
  void SetCustomColors(FXCompleteColorSets* Value);
  FXColorSets& CustomOtherColors() noexcept { return *FCustomOtherColors; }
  FXColorSets* CustomOtherColorsObject() const noexcept { return FCustomOtherColors.get(); }
  void SetCustomOtherColors(FXColorSets* Value);
  const FXCompleteColorSet& DrawColors() const noexcept { return *FDrawColors; }
  const FXColorSet& OtherColors() const noexcept { return *FOtherColors; }

  // The layout of the last UpdateRects.
  const plat::TRect& DrawRect() const noexcept { return FDrawRect; }
  const plat::TRect& FilledRect() const noexcept { return FFilledRect; }
  const plat::TRect& LineRect() const noexcept { return FLineRect; }
  // The colour the bar is painted in for the present kind.
  TColor BarColor() const noexcept;
  FXProgressMotion& Motion() noexcept { return *FMotion; }

  void Reset();
  bool IsContainer() override { return false; }
  void UpdateTheme(bool UpdateChildren) override;
  TColor Background() override { return FDrawColors->BackGround(); }

protected:
  void PaintBuffer() override;
  void Paint() override;
  void InteractionChanged(FXControlState AState) override;
  void Resize() override;

private:
  void UpdateRects();
  void UpdateColors();
  void MotionRepaint() override;
  bool MotionVisible() override;

  plat::TRect FDrawRect, FFilledRect, FLineRect;
  std::unique_ptr<FXCompleteColorSet> FDrawColors;
  std::unique_ptr<FXCompleteColorSets> FCustomColors;
  std::unique_ptr<FXColorSet> FOtherColors;
  std::unique_ptr<FXColorSets> FCustomOtherColors;
  bool FAnimations = true;
  FXProgressKind FProgressKind = FXProgressKind::Normal;
  int FProgressHeight = 4;
  int FProgressLineHeight = 2;
  std::unique_ptr<FXProgressMotion> FMotion;
};
#endif

} // namespace lum

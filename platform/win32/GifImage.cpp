/*
 * Decodes a GIF into full-canvas frames and plays them. Loading paints each frame's palette
 * indices over what the earlier frames left behind, so drawing and stepping need just the pixels
 * of the current frame. Playback is a chain of one-shot timers: ScheduleNext arms the clock, the
 * tick calls StepAnimation, and a successful step arms the clock again. FCurrent picks the frame,
 * and a bitmap made on demand caches it for drawing. The source bytes are kept, so saving writes
 * them back as they were read.
 */
#include "platform/win32/Wic.h"

#include "platform/Streams.h"

#include <map>

#include <algorithm>
#include <cstring>

namespace plat {

using namespace imaging_detail;

// ---- TGIFImage -----------------------------------------------------------------------------------------

namespace {

// The default clock: a thread timer, dispatched by whatever message loop the thread runs.
class TThreadTimerClock : public TAnimationClock {
public:
  ~TThreadTimerClock() override { Cancel(); }

  // Replaces a tick that is still pending. SetTimer without a window makes up the id itself, and
  // the callback gets nothing but that id, so the map is what leads Fire back to the clock.
  void Schedule(int delayMs, std::function<void()> tick) override {
    Cancel();
    FTick = std::move(tick);
    FId = ::SetTimer(nullptr, 0, UINT(std::max(delayMs, 1)), &TThreadTimerClock::Fire);
    if (FId) Timers()[FId] = this;
  }

  void Cancel() noexcept override {
    if (!FId) return;
    ::KillTimer(nullptr, FId);
    Timers().erase(FId);
    FId = 0;
  }

private:
  // Thread timers fire on the thread that set them, so a map per thread needs no lock.
  static std::map<UINT_PTR, TThreadTimerClock*>& Timers() {
    thread_local std::map<UINT_PTR, TThreadTimerClock*> timers;
    return timers;
  }
  static void CALLBACK Fire(HWND, UINT, UINT_PTR id, DWORD) {
    auto it = Timers().find(id);
    // KillTimer leaves a WM_TIMER that is already queued, so a call can still arrive for an id
    // that has been cancelled.
    if (it == Timers().end()) return;
    TThreadTimerClock* clock = it->second;
    // One shot: the tick may reschedule, or destroy the clock with its picture.
    std::function<void()> tick = std::move(clock->FTick);
    // Must come before the tick: afterwards the clock may be gone, or hold a new timer that this
    // would kill.
    clock->Cancel();
    // An exception must not unwind through the system's timer dispatch; a tick that fails (a repaint
    // that raised) simply ends the animation, which is not rescheduled.
    try {
      if (tick) tick();
    } catch (...) {
    }
  }

  UINT_PTR FId = 0;
  std::function<void()> FTick;
};

// An empty factory means ScheduleNext falls back to the thread timer.
TAnimationClockFactory& ClockFactory() {
  static TAnimationClockFactory factory;
  return factory;
}

} // namespace

// Affects images that make their clock later; a clock an image already has stays in use.
void SetAnimationClockFactory(TAnimationClockFactory factory) {
  ClockFactory() = std::move(factory);
}

TGIFImage::TGIFImage() = default;

TGIFImage::~TGIFImage() {
  // The pending tick holds a bare pointer to this image, so it must not outlive it.
  if (FClock) FClock->Cancel();
}

const TGIFFrame& TGIFImage::Frame(int index) const {
  if (index < 0 || index >= FrameCount())
    throw EInvalidOperation(L"GIF frame index out of range: " + std::to_wstring(index));
  return FFrames[std::size_t(index)];
}

void TGIFImage::SetCurrentFrame(int index) {
  if (FFrames.empty()) return;
  index = std::clamp(index, 0, FrameCount() - 1);
  if (index == FCurrent) return;
  FCurrent = index;
  Changed();
}

// Delays under 20 play as 100, then the speed scales them as a percentage: a delay of 50 at speed
// 200 gives 25, one of 10 gives 50. Zero means there is nothing to time.
int TGIFImage::CurrentDelay() const noexcept {
  if (FFrames.empty() || FSpeed <= 0) return 0;
  int delay = FFrames[std::size_t(FCurrent)].Delay;
  if (delay < 20) delay = 100;
  return std::max(1, int(std::int64_t(delay) * 100 / FSpeed));
}

// Answers false when playback is over; the last frame then stays current and no change is
// announced.
bool TGIFImage::StepAnimation() {
  if (FFrames.size() < 2) return false;
  int next = FCurrent + 1;
  if (next >= FrameCount()) {
    ++FLoopsDone;
    bool again = false;
    switch (FLoop) {
    case TGIFAnimationLoop::glContinuously:
      again = true;
      break;
    case TGIFAnimationLoop::glDisabled:
      again = false;
      break;
    case TGIFAnimationLoop::glEnabled:
      // FLoopCount counts repeats after the first pass: with 2, the passes ending at FLoopsDone 1
      // and 2 start over and the third stops, so the frames play three times. Zero repeats without
      // end.
      again = FLoopCount == 0 || FLoopsDone <= FLoopCount;
      break;
    }
    if (!again) return false;
    next = 0;
  }
  FCurrent = next;
  Changed();
  return true;
}

void TGIFImage::ScheduleNext() {
  // Speed 0 pauses without clearing FAnimate, so a later SetAnimationSpeed above 0 resumes from
  // the same frame.
  if (!FAnimate || FSpeed <= 0 || FFrames.size() < 2) {
    if (FClock) FClock->Cancel();
    return;
  }
  if (!FClock) FClock = ClockFactory() ? ClockFactory()() : std::make_unique<TThreadTimerClock>();
  FClock->Schedule(CurrentDelay(), [this] {
    if (StepAnimation())
      ScheduleNext();
    else
      FAnimate = false;
  });
}

// Stopping here goes back to frame 0, whereas an animation that runs out in the tick keeps its
// last frame.
void TGIFImage::SetAnimate(bool value) {
  if (value == FAnimate) return;
  FAnimate = value;
  FLoopsDone = 0;
  if (value) {
    ScheduleNext();
  } else {
    if (FClock) FClock->Cancel();
    if (FCurrent != 0) {
      FCurrent = 0;
      Changed();
    }
  }
}

void TGIFImage::SetAnimationSpeed(int percent) {
  percent = std::clamp(percent, 0, 1000);
  if (percent == FSpeed) return;
  FSpeed = percent;
  if (FAnimate) ScheduleNext();
}

// Needs at least one frame. The cache is matched by frame index alone, so code that replaces
// FFrames must also reset FCache, or the old picture would pass for the new one.
const TBitmap& TGIFImage::DrawCache() const {
  if (!FCache || FCacheFrame != FCurrent) {
    FCache = BitmapOf(FFrames[std::size_t(FCurrent)].Image);
    FCacheFrame = FCurrent;
  }
  return *FCache;
}

void TGIFImage::Draw(TCanvas& canvas, const TRect& r) const {
  if (FFrames.empty()) return;
  DrawCache().Draw(canvas, r);
}

void TGIFImage::Assign(const TPersistent& source) {
  if (const auto* gif = dynamic_cast<const TGIFImage*>(&source)) {
    if (gif == this) return;
    // Playback is not copied: the target ends up stopped at frame 0 even if the source is running.
    SetAnimate(false);
    FFrames = gif->FFrames;
    FSource = gif->FSource;
    FWidth = gif->FWidth;
    FHeight = gif->FHeight;
    FLoopCount = gif->FLoopCount;
    FCurrent = 0;
    FCache.reset();
    FSpeed = gif->FSpeed;
    FLoop = gif->FLoop;
    if (Transparent() != gif->Transparent()) TGraphic::SetTransparent(gif->Transparent());
    Changed();
    return;
  }
  TGraphic::Assign(source);
}

bool TGIFImage::GetRawImage(TRawImage& image) const {
  if (FFrames.empty()) return false;
  image = FFrames[std::size_t(FCurrent)].Image;
  return true;
}

// Members change only after decoding has succeeded, so an exception from it leaves the old picture
// in place.
void TGIFImage::LoadFromStream(TStream& stream) {
  std::vector<std::uint8_t> data = stream.ReadRest();
  const TGifLayout layout = ReadGifLayout(data);
  CheckImageSize(layout.Width, layout.Height, L"GIF");
  const std::int64_t canvasPixels = std::int64_t(layout.Width) * layout.Height;

  TComPtr<IWICBitmapDecoder> decoder = OpenDecoder(data, GUID_ContainerFormatGif, L"GIF");
  UINT wicFrames = 0;
  Check(decoder->GetFrameCount(&wicFrames), L"GIF image is not valid");
  const std::size_t count = std::min<std::size_t>(wicFrames, layout.Frames.size());
  if (count == 0) throw EInvalidGraphic(L"GIF image has no frames");
  // Each frame keeps a whole canvas, so the limit applies to the total: 50 frames of 1000 x 1000
  // count as 50 million pixels, or 200 million bytes.
  if (canvasPixels * std::int64_t(count) > MaxImagePixels) throw EInvalidGraphic(L"GIF image is too large");

  std::vector<TGIFFrame> frames;
  std::vector<std::uint8_t> canvas(std::size_t(canvasPixels) * 4, 0); // starts see-through
  bool anyTransparent = false;
  for (std::size_t i = 0; i < count; ++i) {
    const TGifBlock& block = layout.Frames[i];
    TComPtr<IWICBitmapFrameDecode> frame;
    // An unreadable frame ends the loop but keeps those before it; only a file that yields none is
    // an error.
    if (FAILED(decoder->GetFrame(UINT(i), frame.Put()))) break;
    UINT fw = 0, fh = 0;
    if (FAILED(frame->GetSize(&fw, &fh)) || fw == 0 || fh == 0 || fw > 65535 || fh > 65535) break;
    // Indices and palette from WIC; which index is see-through comes from the file's own control block.
    std::vector<std::uint8_t> indices(std::size_t(fw) * fh);
    TComPtr<IWICBitmapSource> indexed;
    WICPixelFormatGUID format{};
    frame->GetPixelFormat(&format);
    if (format != GUID_WICPixelFormat8bppIndexed) break;
    if (FAILED(frame->CopyPixels(nullptr, fw, UINT(indices.size()), indices.data()))) break;
    TComPtr<IWICPalette> palette;
    Check(Wic().CreatePalette(palette.Put()), L"GIF image cannot be read");
    if (FAILED(frame->CopyPalette(palette.Get())) && FAILED(decoder->CopyPalette(palette.Get()))) break;
    UINT colorCount = 0;
    palette->GetColorCount(&colorCount);
    std::vector<WICColor> colors(std::max<UINT>(colorCount, 1));
    palette->GetColors(UINT(colors.size()), colors.data(), &colorCount);

    std::vector<std::uint8_t> before;
    if (block.Disposal == TGIFDisposal::dmPrevious) before = canvas;
    // Clips the frame to the canvas. The index lookup below still counts from the frame's own
    // corner and uses its full width fw.
    const TRect area = IntersectRect(Bounds(block.Bounds.Left, block.Bounds.Top, int(fw), int(fh)),
                                     TRect(0, 0, layout.Width, layout.Height));
    for (int y = area.Top; y < area.Bottom; ++y)
      for (int x = area.Left; x < area.Right; ++x) {
        const int index =
            indices[std::size_t(y - block.Bounds.Top) * fw + std::size_t(x - block.Bounds.Left)];
        // A skipped pixel keeps what earlier frames left there; an index beyond the palette is
        // treated the same way.
        if (index == block.TransparentIndex || UINT(index) >= colorCount) continue;
        const WICColor c = colors[std::size_t(index)];
        std::uint8_t* p = &canvas[(std::size_t(y) * std::size_t(layout.Width) + std::size_t(x)) * 4];
        // WICColor holds blue in its lowest byte, so the canvas bytes run blue, green, red, alpha.
        p[0] = std::uint8_t(c), p[1] = std::uint8_t(c >> 8), p[2] = std::uint8_t(c >> 16), p[3] = 255;
      }
    TGIFFrame out;
    out.Bounds = block.Bounds;
    out.Delay = block.Delay;
    out.Disposal = block.Disposal;
    out.TransparentIndex = block.TransparentIndex;
    out.Image.Width = layout.Width;
    out.Image.Height = layout.Height;
    out.Image.Pixels = canvas;
    for (std::size_t k = 3; k < canvas.size() && !out.Image.HasAlpha; k += 4)
      out.Image.HasAlpha = canvas[k] != 255;
    anyTransparent = anyTransparent || out.Image.HasAlpha;
    frames.push_back(std::move(out));

    // Disposal runs after the canvas was copied into the frame, so it affects just the frames that
    // follow. Background here means see-through, not a colour.
    if (block.Disposal == TGIFDisposal::dmBackground) {
      for (int y = area.Top; y < area.Bottom; ++y)
        std::memset(&canvas[(std::size_t(y) * std::size_t(layout.Width) + std::size_t(area.Left)) * 4], 0,
                    std::size_t(area.Width()) * 4);
    } else if (block.Disposal == TGIFDisposal::dmPrevious) {
      canvas = std::move(before);
    }
  }
  if (frames.empty()) throw EInvalidGraphic(L"GIF image is not valid");

  // Playback stops before the frames are swapped and restarts after, since SetAnimate ignores a
  // value it already has and the old tick was timed for the old frames.
  const bool animate = FAnimate;
  SetAnimate(false);
  FFrames = std::move(frames);
  FSource = std::move(data);
  FWidth = layout.Width;
  FHeight = layout.Height;
  FLoopCount = layout.LoopCount;
  FCurrent = 0;
  FCache.reset();
  if (anyTransparent != TGraphic::Transparent()) TGraphic::SetTransparent(anyTransparent);
  Changed();
  SetAnimate(animate);
}

void TGIFImage::SaveToStream(TStream& stream) const {
  if (FSource.empty()) throw EInvalidGraphic(L"An empty GIF image cannot be saved");
  stream.WriteBuffer(FSource.data(), FSource.size());
}

} // namespace plat

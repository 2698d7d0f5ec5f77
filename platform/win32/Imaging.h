#pragma once
// The picture kinds beyond the bitmap: icons, PNG, JPEG, GIF (with animation) and enhanced metafiles, and
// TPicture, which holds one graphic of any kind.
//
// Decoding and encoding go through WIC, which Windows and Wine both provide; each thread that decodes gets
// COM (apartment-threaded) and a WIC factory of its own on first use. File formats are recognised by their
// leading bytes, never by the file name. Image data is untrusted: every size, count and offset is checked
// before it is used, and a picture that fails to load leaves the object as it was.

#include "platform/win32/Graphics.h"

#include <chrono>
#include <memory>
#include <vector>

namespace plat {

// ---- Icons ---------------------------------------------------------------------------------------------

class TIcon : public TCloneByAssign<TIcon> {
public:
  TIcon();
  ~TIcon() override;

  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }
  bool SupportsPartialTransparency() const override { return true; }

  HICON Handle() const noexcept { return FHandle.Get(); }
  // Takes ownership of the icon (the old one is destroyed); null empties the icon.
  void SetHandle(HICON icon);
  // Hands the icon to the caller, who then destroys it; the object becomes empty.
  [[nodiscard]] HICON ReleaseHandle();

  void Draw(TCanvas& canvas, const TRect& r) const override;
  void Assign(const TPersistent& source) override;
  // The icon's pixels with their alpha: from the icon's own alpha channel when it has one, otherwise from
  // its mask (masked pixels fully transparent, all others opaque).
  bool GetRawImage(TRawImage& image) const override;
  bool SetRawImage(const TRawImage& image) override;
  // .ico data: the largest image of the deepest colour is taken. Saving writes one 32-bit image.
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) const override;

private:
  THIcon FHandle;
  int FWidth = 0;
  int FHeight = 0;
};

// ---- PNG -----------------------------------------------------------------------------------------------

enum class TPngTransparencyMode : std::uint8_t {
  ptmNone,   // every pixel opaque
  ptmBit,    // see-through colours: tRNS on a grey or RGB image, or palette alphas of only 0 and 255
  ptmPartial // per-pixel alpha: an alpha channel, or palette alphas between 0 and 255
};

class TPngImage : public TCloneByAssign<TPngImage> {
public:
  TPngImage();
  ~TPngImage() override;

  int Width() const override { return FImage.Width; }
  int Height() const override { return FImage.Height; }
  // A new RGBA image of that size, every pixel transparent black.
  void SetSize(int width, int height) override;
  bool Transparent() const override { return TransparencyMode() != TPngTransparencyMode::ptmNone; }
  bool SupportsPartialTransparency() const override {
    return TransparencyMode() == TPngTransparencyMode::ptmPartial;
  }

  // The facts of the file as loaded (or of the image as it will be saved, when it was made from pixels).
  const TPngHeader& Header() const noexcept { return FHeader; }
  TPngTransparencyMode TransparencyMode() const noexcept;
  // PLTE entries; empty for images without a palette.
  const std::vector<TPngPaletteEntry>& Palette() const noexcept { return FPalette; }
  // The tRNS chunk's bytes as stored (for a palette image: the alpha of each index, missing ones 255).
  bool HasTransparencyChunk() const noexcept { return FHasTrns; }
  const std::vector<std::uint8_t>& TransparencyChunk() const noexcept { return FTrns; }
  // The alpha of a palette index (255 when the tRNS chunk does not list it).
  std::uint8_t PaletteAlpha(int index) const noexcept;

  // Row y (0 = top): 4 bytes a pixel, blue, green, red, straight alpha.
  std::uint8_t* ScanLine(int y);
  const std::uint8_t* ScanLine(int y) const;
  // For palette images: row y of palette indices, one byte a pixel; nullptr otherwise.
  const std::uint8_t* IndexScanLine(int y) const;

  void Draw(TCanvas& canvas, const TRect& r) const override;
  void DrawTransparent(TCanvas& canvas, const TRect& r, std::uint8_t opacity) const override;
  void Assign(const TPersistent& source) override;
  bool GetRawImage(TRawImage& image) const override;
  // Makes an 8-bit RGB image, or RGBA when the pixels have alpha.
  bool SetRawImage(const TRawImage& image) override;
  void LoadFromStream(TStream& stream) override;
  // An image unchanged since loading is written back byte for byte; otherwise it is encoded afresh.
  void SaveToStream(TStream& stream) const override;

  // Call after changing pixels through ScanLine, so that the change shows and is saved.
  void PixelsChanged();

private:
  const TBitmap& DrawCache() const;

  TPngHeader FHeader;
  std::vector<TPngPaletteEntry> FPalette;
  std::vector<std::uint8_t> FTrns;
  bool FHasTrns = false;
  TRawImage FImage;
  std::vector<std::uint8_t> FIndices; // palette images only
  std::vector<std::uint8_t> FSource;  // the file as loaded, until the pixels change
  mutable std::unique_ptr<TBitmap> FCache;
};

// ---- JPEG ----------------------------------------------------------------------------------------------

class TJPEGImage : public TCloneByAssign<TJPEGImage> {
public:
  TJPEGImage();
  ~TJPEGImage() override;

  int Width() const override { return FBitmap.Width(); }
  int Height() const override { return FBitmap.Height(); }
  // 1 (smallest file) to 100 (best picture), used when the image is encoded.
  int CompressionQuality() const noexcept { return FQuality; }
  void SetCompressionQuality(int value);

  void Draw(TCanvas& canvas, const TRect& r) const override;
  void Assign(const TPersistent& source) override;
  bool GetRawImage(TRawImage& image) const override;
  // Alpha is dropped: JPEG has none.
  bool SetRawImage(const TRawImage& image) override;
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) const override;

private:
  TBitmap FBitmap; // 24-bit
  int FQuality = 90;
  std::vector<std::uint8_t> FSource;
};

// ---- GIF -----------------------------------------------------------------------------------------------

enum class TGIFAnimationLoop : std::uint8_t {
  glDisabled,    // play once and stop at the last frame
  glEnabled,     // loop as the file says: forever for 0, once when it has no loop count
  glContinuously // loop forever, whatever the file says
};

struct TGIFFrame {
  TRect Bounds;  // where the frame's own image lies on the picture
  int Delay = 0; // milliseconds, as stored (hundredths of a second x 10)
  TGIFDisposal Disposal = TGIFDisposal::dmNone;
  int TransparentIndex = -1; // -1: none
  TRawImage Image;           // the whole picture as it shows with this frame
};

// Fires a callback on the main thread after a delay. The default clock is a Win32 thread timer, served by
// any message loop of the thread that started it (a tick that raises ends the animation there); tests drive
// animation with StepAnimation or a clock of their own.
class TAnimationClock {
public:
  virtual ~TAnimationClock() = default;
  // Replaces any pending tick.
  virtual void Schedule(int delayMs, std::function<void()> tick) = 0;
  virtual void Cancel() noexcept = 0;
};
using TAnimationClockFactory = std::function<std::unique_ptr<TAnimationClock>()>;
// Installs the clock that new animations use (null restores the default thread timer).
void SetAnimationClockFactory(TAnimationClockFactory factory);

class TGIFImage : public TCloneByAssign<TGIFImage> {
public:
  TGIFImage();
  ~TGIFImage() override;

  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }
  bool SupportsPartialTransparency() const override { return false; }

  int FrameCount() const noexcept { return int(FFrames.size()); }
  const TGIFFrame& Frame(int index) const;
  int CurrentFrame() const noexcept { return FCurrent; }
  void SetCurrentFrame(int index);
  // The NETSCAPE loop count: 0 means forever; -1 when the file has none.
  int LoopCount() const noexcept { return FLoopCount; }

  bool Animate() const noexcept { return FAnimate; }
  // Starting plays from the current frame; stopping returns to the first frame.
  void SetAnimate(bool value);
  // Percent of the stored speed: 200 plays twice as fast. 0 holds the current frame.
  int AnimationSpeed() const noexcept { return FSpeed; }
  void SetAnimationSpeed(int percent);
  TGIFAnimationLoop AnimateLoop() const noexcept { return FLoop; }
  void SetAnimateLoop(TGIFAnimationLoop value) noexcept { FLoop = value; }
  // The wait before the current frame moves on, with the speed applied; short stored delays (under 20 ms)
  // count as 100 ms, as browsers treat them.
  int CurrentDelay() const noexcept;
  // Moves to the next frame as the timer would, honouring the loop setting; returns false when the
  // animation has ended. Fires OnChange.
  bool StepAnimation();

  void Draw(TCanvas& canvas, const TRect& r) const override;
  void Assign(const TPersistent& source) override;
  // The current frame as it shows.
  bool GetRawImage(TRawImage& image) const override;
  void LoadFromStream(TStream& stream) override;
  // Writes the file as loaded; a GIF made no other way.
  void SaveToStream(TStream& stream) const override;

private:
  void ScheduleNext();
  const TBitmap& DrawCache() const;

  std::vector<TGIFFrame> FFrames;
  std::vector<std::uint8_t> FSource;
  int FWidth = 0;
  int FHeight = 0;
  int FCurrent = 0;
  int FLoopCount = -1;
  int FLoopsDone = 0;
  bool FAnimate = false;
  int FSpeed = 100;
  TGIFAnimationLoop FLoop = TGIFAnimationLoop::glEnabled;
  std::unique_ptr<TAnimationClock> FClock;
  mutable std::unique_ptr<TBitmap> FCache;
  mutable int FCacheFrame = -1;
};

// ---- Metafiles -----------------------------------------------------------------------------------------

class TMetafile : public TCloneByAssign<TMetafile> {
public:
  TMetafile();
  ~TMetafile() override;

  // Pixels at 96 DPI from the metafile's frame, unless set.
  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }
  void SetSize(int width, int height) override;

  HENHMETAFILE Handle() const noexcept { return FHandle.Get(); }
  // Takes ownership of the metafile.
  void SetHandle(HENHMETAFILE metafile);

  void Draw(TCanvas& canvas, const TRect& r) const override;
  void Assign(const TPersistent& source) override;
  // Played onto white.
  bool GetRawImage(TRawImage& image) const override;
  // Enhanced metafiles (EMF) and placeable Windows metafiles (WMF); saving writes EMF.
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) const override;

private:
  THEnhMetaFile FHandle;
  int FWidth = 0;
  int FHeight = 0;
};

// ---- TPicture ------------------------------------------------------------------------------------------

class TPicture : public TPersistent, public TObject {
public:
  TPicture();
  ~TPicture() override;
  TPicture(const TPicture&) = delete;
  TPicture& operator=(const TPicture&) = delete;

  TGraphic* Graphic() const noexcept { return FGraphic.get(); }
  // Holds a copy of the graphic (of the same kind); null empties the picture.
  void SetGraphic(const TGraphic* graphic);
  // Holds this graphic itself.
  void SetGraphic(std::unique_ptr<TGraphic> graphic);
  // The graphic as a bitmap; a picture holding anything else is emptied and given a new bitmap first.
  TBitmap& Bitmap();
  void Clear() { SetGraphic(std::unique_ptr<TGraphic>()); }

  int Width() const { return FGraphic ? FGraphic->Width() : 0; }
  int Height() const { return FGraphic ? FGraphic->Height() : 0; }

  // From another picture (its graphic is copied), a graphic (copied), or raises EConvertError.
  void Assign(const TPersistent& source) override;
  // The kind is recognised from the leading bytes (BMP, PNG, JPEG, GIF, ICO, EMF, WMF); unknown or broken
  // data raises EInvalidGraphic and leaves the picture as it was.
  void LoadFromStream(TStream& stream);
  void LoadFromFile(const String& fileName);
  void SaveToStream(TStream& stream) const;
  void SaveToFile(const String& fileName) const;

  // A new, empty graphic of the kind these leading bytes announce; nullptr when none.
  static std::unique_ptr<TGraphic> GraphicForData(const std::uint8_t* data, std::size_t size);

  TNotifyEvent OnChange;

protected:
  void Changed();

private:
  void Hook();
  std::unique_ptr<TGraphic> FGraphic;
};

} // namespace plat

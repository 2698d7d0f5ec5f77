/*
 * Loads, holds, draws and saves icons, PNG, JPEG and GIF pictures and metafiles; WIC decodes the
 * PNG, JPEG and GIF pixels, while Windows' own icon and metafile calls serve the other two. A load
 * reads the stream into memory, checks the file's structure, decodes into locals and replaces the
 * object's state last, so a refused file leaves the previous picture in place. Pixels pass between
 * the classes as TRawImage: top-down 32-bit BGRA rows with straight alpha. PNG, JPEG and GIF
 * objects also keep the loaded file bytes and save them back unchanged, so code that alters PNG or
 * JPEG pixels has to clear those bytes. GIF animation runs on a replaceable one-shot clock,
 * rearmed after each step. TPicture sits on top: it picks a class from the leading bytes and
 * forwards the change notices of the graphic it owns.
 */
#include "platform/win32/Imaging.h"

#include "platform/Streams.h"

#include <objbase.h>
#include <ocidl.h>
#include <wincodec.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <map>

namespace plat {

namespace {

// ---- WIC plumbing --------------------------------------------------------------------------------------

// Pictures larger than this are refused before any memory is taken for them (1 GiB of pixels).
constexpr std::int64_t MaxPixels = std::int64_t(1) << 28;

// The longest result, such as 0x80070057, takes 10 characters and a terminator, well inside the 16
// reserved.
String HexCode(HRESULT hr) {
  wchar_t text[16];
  std::swprintf(text, 16, L"0x%08lX", static_cast<unsigned long>(hr));
  return text;
}

// Turns a failed HRESULT into EInvalidGraphic with the code appended. Success codes other than
// S_OK pass through as well.
void Check(HRESULT hr, const String& what) {
  if (FAILED(hr)) throw EInvalidGraphic(what + L" (error " + HexCode(hr) + L")");
}

// COM and a WIC factory for the calling thread, released when the thread ends.
struct TWicThread {
  // True only when this thread's own CoInitializeEx succeeded, which must be paired with one
  // CoUninitialize. It stays false when another apartment was already in place, so that one is not
  // torn down here.
  bool ComStarted = false;
  TComPtr<IWICImagingFactory> Factory;
  ~TWicThread() {
    // The factory is a COM object and has to be released before COM is shut down for the thread.
    Factory.Reset();
    if (ComStarted) ::CoUninitialize();
  }
};

// Returns the calling thread's factory, creating it on first use. If creation fails the slot stays
// empty and the next call tries again, without starting COM a second time. The reference belongs
// to this thread and dies with it, so don't store it or hand it to another thread.
IWICImagingFactory& Wic() {
  thread_local TWicThread thread;
  if (!thread.Factory) {
    if (!thread.ComStarted) {
      // A thread already in another apartment (RPC_E_CHANGED_MODE) keeps it; COM works there as well.
      thread.ComStarted = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    }
    Check(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                             thread.Factory.PutVoid()),
          L"The Windows Imaging Component is not available");
  }
  return *thread.Factory.Get();
}

// A decoder over bytes that the caller keeps alive while the decoder is used.
TComPtr<IWICBitmapDecoder> OpenDecoder(const std::vector<std::uint8_t>& bytes, const GUID& container,
                                       const wchar_t* kind) {
  // InitializeFromMemory takes a 32-bit length, so the size is bounded before the DWORD cast below
  // can cut it.
  if (bytes.empty() || bytes.size() > 0x7FFFFFFF)
    throw EInvalidGraphic(String(kind) + L" image is not valid");
  IWICImagingFactory& wic = Wic();
  TComPtr<IWICStream> stream;
  Check(wic.CreateStream(stream.Put()), String(kind) + L" image cannot be read");
  // The stream reads straight from the caller's buffer and makes no copy, which is why the bytes
  // have to outlive the decoder. The const_cast only satisfies the signature; the stream is used
  // for reading.
  Check(stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()), DWORD(bytes.size())),
        String(kind) + L" image cannot be read");
  TComPtr<IWICBitmapDecoder> decoder;
  // The container is named by the caller, so the bytes are handled by a decoder for that format
  // and not by whichever codec would recognise them.
  Check(wic.CreateDecoder(container, nullptr, decoder.Put()), String(kind) + L" images cannot be decoded");
  Check(decoder->Initialize(stream.Get(), WICDecodeMetadataCacheOnDemand),
        String(kind) + L" image is not valid");
  return decoder;
}

// Limits each side to 1..65535 and the product to MaxPixels. 16384 x 16384 is exactly 268435456
// and passes; 20000 x 20000 is 400000000 and is refused. Within these limits the byte count is at
// most 2^30, so the UINT strides and buffer sizes passed to WIC cannot overflow.
void CheckSize(UINT w, UINT h, const wchar_t* kind) {
  if (w == 0 || h == 0 || w > 65535 || h > 65535 || std::int64_t(w) * h > MaxPixels)
    throw EInvalidGraphic(String(kind) + L" image has an unsupported size (" + std::to_wstring(w) + L" x " +
                          std::to_wstring(h) + L")");
}

// Any WIC source as straight 32-bit BGRA.
void ReadBgra(IWICBitmapSource* source, TRawImage& image, const wchar_t* kind) {
  UINT w = 0, h = 0;
  Check(source->GetSize(&w, &h), String(kind) + L" image is not valid");
  // Checked before the conversion and the buffer allocation, so a tiny file that declares a huge
  // picture costs no memory.
  CheckSize(w, h, kind);
  TComPtr<IWICBitmapSource> converted;
  Check(::WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, source, converted.Put()),
        String(kind) + L" image has an unsupported pixel format");
  image.Width = int(w);
  image.Height = int(h);
  image.Pixels.assign(std::size_t(w) * h * 4, 0);
  Check(converted->CopyPixels(nullptr, w * 4, UINT(image.Pixels.size()), image.Pixels.data()),
        String(kind) + L" image is not valid");
  // HasAlpha reports what the pixels hold, not what the format allows: one alpha byte other than
  // 255 sets it, and an RGBA file that is opaque throughout leaves it false.
  image.HasAlpha = false;
  for (std::size_t i = 3; i < image.Pixels.size(); i += 4)
    if (image.Pixels[i] != 255) {
      image.HasAlpha = true;
      break;
    }
}

// Encodes straight BGRA pixels; alpha decides between RGBA and RGB output. quality < 0: the default.
std::vector<std::uint8_t> Encode(const GUID& container, const TRawImage& image, bool alpha, float quality,
                                 const wchar_t* kind) {
  // Writes into a growing memory stream and copies the result out at the end. WIC expects the
  // order kept here: encoder, frame, options, frame Initialize, size, pixel format, pixels, then
  // the two commits. Any failing step throws, and no partial file is returned.
  if (image.Width <= 0 || image.Height <= 0) throw EInvalidGraphic(L"An empty image cannot be saved");
  IWICImagingFactory& wic = Wic();
  const String failed = String(kind) + L" image cannot be encoded";
  TComPtr<IStream> stream;
  // TRUE makes the stream free its memory block when it is released, so the HGLOBAL fetched
  // further down must not be freed here.
  Check(::CreateStreamOnHGlobal(nullptr, TRUE, stream.Put()), failed);
  TComPtr<IWICBitmapEncoder> encoder;
  Check(wic.CreateEncoder(container, nullptr, encoder.Put()), failed);
  Check(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache), failed);
  TComPtr<IWICBitmapFrameEncode> frame;
  TComPtr<IPropertyBag2> props;
  Check(encoder->CreateNewFrame(frame.Put(), props.Put()), failed);
  // The option has to be written before frame->Initialize, which consumes the property bag. A
  // negative quality, as PNG passes, skips it.
  if (quality >= 0 && props) {
    PROPBAG2 option{};
    option.pstrName = const_cast<LPOLESTR>(L"ImageQuality");
    VARIANT value;
    ::VariantInit(&value);
    // ImageQuality is a float from 0 to 1, hence VT_R4. A plain number owns nothing, so the
    // variant needs no clearing.
    value.vt = VT_R4;
    value.fltVal = quality;
    props->Write(1, &option, &value); // an encoder without the option keeps its default
  }
  Check(frame->Initialize(props.Get()), failed);
  Check(frame->SetSize(UINT(image.Width), UINT(image.Height)), failed);
  WICPixelFormatGUID format = alpha ? GUID_WICPixelFormat32bppBGRA : GUID_WICPixelFormat24bppBGR;
  // The format is an in/out argument: the encoder replaces it with the nearest one it supports.
  // The branches below therefore test what came back, not what was asked for.
  Check(frame->SetPixelFormat(&format), failed);

  const UINT w = UINT(image.Width), h = UINT(image.Height);
  if (format == GUID_WICPixelFormat32bppBGRA) {
    Check(frame->WritePixels(h, w * 4, UINT(image.Pixels.size()), const_cast<BYTE*>(image.Pixels.data())),
          failed);
  } else if (format == GUID_WICPixelFormat24bppBGR) {
    // Rows are padded to a multiple of four bytes: a width of 5 gives (15 + 3) & ~3 = 16.
    const UINT stride = (w * 3 + 3) & ~3u;
    std::vector<std::uint8_t> rgb(std::size_t(stride) * h);
    // Copies blue, green and red and drops the fourth byte. Colours are not blended with any
    // background, so a see-through pixel comes out in whatever colour it stored.
    for (UINT y = 0; y < h; ++y)
      for (UINT x = 0; x < w; ++x)
        std::memcpy(&rgb[y * stride + x * 3], &image.Pixels[(std::size_t(y) * w + x) * 4], 3);
    Check(frame->WritePixels(h, stride, UINT(rgb.size()), rgb.data()), failed);
  } else {
    // The encoder asked for another layout: let WIC convert.
    TComPtr<IWICBitmap> bitmap;
    Check(wic.CreateBitmapFromMemory(w, h, GUID_WICPixelFormat32bppBGRA, w * 4, UINT(image.Pixels.size()),
                                     const_cast<BYTE*>(image.Pixels.data()), bitmap.Put()),
          failed);
    TComPtr<IWICBitmapSource> converted;
    Check(::WICConvertBitmapSource(format, bitmap.Get(), converted.Put()), failed);
    Check(frame->WriteSource(converted.Get(), nullptr), failed);
  }
  // The frame must be committed before the encoder, and the stream holds a complete file only
  // after both.
  Check(frame->Commit(), failed);
  Check(encoder->Commit(), failed);

  STATSTG stat{};
  Check(stream->Stat(&stat, STATFLAG_NONAME), failed);
  HGLOBAL global = nullptr;
  Check(::GetHGlobalFromStream(stream.Get(), &global), failed);
  // The length comes from the stream, since the global block behind it may have been allocated
  // larger than the data written.
  const std::size_t size = std::size_t(stat.cbSize.QuadPart);
  std::vector<std::uint8_t> bytes(size);
  if (size) {
    const void* p = ::GlobalLock(global);
    if (!p) throw EInvalidGraphic(failed);
    std::memcpy(bytes.data(), p, size);
    ::GlobalUnlock(global);
  }
  return bytes;
}

// A premultiplied bitmap of raw pixels, for drawing with AlphaBlend.
std::unique_ptr<TBitmap> BitmapOf(const TRawImage& image) {
  auto bmp = std::make_unique<TBitmap>();
  bmp->SetRawImage(image);
  return bmp;
}

// PNG stores its numbers high byte first: 00 00 01 00 reads as 256. Reading byte by byte also
// avoids any alignment demand on p; the caller guarantees four readable bytes.
std::uint32_t BigEndian32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
// Low byte first, as ICO, GIF and the metafile headers store their numbers: 2C 01 reads as 300.
// The caller guarantees two readable bytes.
std::uint16_t Little16(const std::uint8_t* p) {
  return std::uint16_t(p[0] | (p[1] << 8));
}
std::uint32_t Little32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
         (std::uint32_t(p[3]) << 24);
}

} // namespace

// ---- TIcon ---------------------------------------------------------------------------------------------

TIcon::TIcon() {
  // Icons start out marked transparent, since their mask or alpha normally leaves parts uncovered.
  // The call names the base class because the constructor only sets the stored flag.
  TGraphic::SetTransparent(true);
}
TIcon::~TIcon() = default;

namespace {

// Size of an icon from its bitmaps (a monochrome icon's mask holds AND and XOR halves).
bool IconSize(HICON icon, int& w, int& h) {
  ICONINFO ii{};
  if (!icon || !::GetIconInfo(icon, &ii)) return false;
  // GetIconInfo creates both bitmaps for the caller, who has to delete them, so they go into
  // owners before anything else can return.
  THBitmap color(ii.hbmColor), mask(ii.hbmMask);
  BITMAP bm{};
  if (color) {
    ::GetObjectW(color.Get(), sizeof bm, &bm);
    w = bm.bmWidth;
    h = bm.bmHeight;
  } else {
    ::GetObjectW(mask.Get(), sizeof bm, &bm);
    w = bm.bmWidth;
    // Without a colour bitmap the mask is twice as tall as the icon: a 32 x 32 monochrome icon has
    // a 32 x 64 mask.
    h = bm.bmHeight / 2;
  }
  return true;
}

// The pixels of a bitmap as 32-bit top-down rows.
bool DibPixels(HBITMAP bitmap, int w, int h, std::vector<std::uint8_t>& out) {
  // Asks GDI to convert any bitmap, the 1-bit mask included, to 32 bits. A mask bit then reads as
  // a black or white pixel, which lets GetRawImage treat mask and colour alike.
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = w;
  // A negative height requests top-down rows, the order TRawImage uses.
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  out.assign(std::size_t(w) * std::size_t(h) * 4, 0);
  TWindowDC screen(nullptr);
  // GetDIBits returns the number of rows copied; anything short of h counts as failure.
  return ::GetDIBits(screen.Get(), bitmap, 0, UINT(h), out.data(), &bi, DIB_RGB_COLORS) == h;
}

} // namespace

// Takes ownership of the icon, even on failure: one whose size can't be read is destroyed before
// the throw. The size is read before FHandle changes, so a failure leaves the old icon and its
// dimensions as they were. Null empties the object.
void TIcon::SetHandle(HICON icon) {
  if (icon && icon == FHandle.Get()) return;
  int w = 0, h = 0;
  if (icon && !IconSize(icon, w, h)) {
    ::DestroyIcon(icon);
    throw EInvalidGraphic(L"Icon image is not valid");
  }
  FHandle.Reset(icon);
  FWidth = w;
  FHeight = h;
  Changed();
}

// Passes ownership to the caller, who must destroy the icon. The object is left empty with size 0
// x 0.
HICON TIcon::ReleaseHandle() {
  HICON icon = FHandle.Release();
  FWidth = FHeight = 0;
  Changed();
  return icon;
}

void TIcon::Draw(TCanvas& canvas, const TRect& r) const {
  // DrawIconEx takes a zero width or height as a request for the icon's natural size, so an empty
  // rectangle has to be stopped here or it would still paint.
  if (!FHandle || r.IsEmpty()) return;
  ::DrawIconEx(canvas.Handle(), r.Left, r.Top, FHandle.Get(), r.Width(), r.Height(), 0, nullptr, DI_NORMAL);
}

void TIcon::Assign(const TPersistent& source) {
  if (const auto* icon = dynamic_cast<const TIcon*>(&source)) {
    if (icon == this) return;
    // Each object needs an icon handle of its own, because SetHandle takes ownership of what it is
    // given. Other kinds of source go to the base class.
    SetHandle(icon->FHandle ? ::CopyIcon(icon->FHandle.Get()) : nullptr);
    return;
  }
  TGraphic::Assign(source);
}

std::unique_ptr<TGraphic> TIcon::Clone() const {
  auto copy = std::make_unique<TIcon>();
  copy->Assign(*this);
  return copy;
}

// Rebuilds straight BGRA from the icon's bitmaps in one of three ways: a monochrome icon from the
// two halves of its mask, a 32-bit icon with alpha from its colour pixels alone, and the rest from
// colour plus mask. Returns false for an empty icon or when GDI can't deliver the bitmaps.
bool TIcon::GetRawImage(TRawImage& image) const {
  ICONINFO ii{};
  if (!FHandle || !::GetIconInfo(FHandle.Get(), &ii)) return false;
  THBitmap color(ii.hbmColor), mask(ii.hbmMask);
  BITMAP bmMask{}, bmColor{};
  ::GetObjectW(mask.Get(), sizeof bmMask, &bmMask);
  const bool mono = !color;
  if (!mono) ::GetObjectW(color.Get(), sizeof bmColor, &bmColor);
  const int w = mono ? bmMask.bmWidth : bmColor.bmWidth;
  const int h = mono ? bmMask.bmHeight / 2 : bmColor.bmHeight;
  if (w <= 0 || h <= 0) return false;
  std::vector<std::uint8_t> maskPixels, colorPixels;
  // For a monochrome icon both halves are read in one go, so the pixel n + i in the loop below is
  // the XOR value belonging to AND pixel i.
  if (!DibPixels(mask.Get(), w, mono ? 2 * h : h, maskPixels)) return false;
  if (!mono && !DibPixels(color.Get(), w, h, colorPixels)) return false;

  image.Width = w;
  image.Height = h;
  image.Pixels.assign(std::size_t(w) * std::size_t(h) * 4, 0);
  // A 32-bit colour bitmap may carry no alpha at all, with every fourth byte zero. One non-zero
  // byte is taken as proof of real alpha; otherwise the mask decides, or the icon would come out
  // invisible.
  bool ownAlpha = false;
  if (!mono && bmColor.bmBitsPixel == 32)
    for (std::size_t i = 3; i < colorPixels.size() && !ownAlpha; i += 4)
      ownAlpha = colorPixels[i] != 0;
  for (std::size_t i = 0, n = std::size_t(w) * std::size_t(h); i < n; ++i) {
    std::uint8_t* p = &image.Pixels[i * 4];
    const bool masked = maskPixels[i * 4] != 0; // white in the AND mask: see-through
    if (mono) {
      const bool white = maskPixels[(n + i) * 4] != 0;
      // The four mono cases, as AND/XOR: 0/0 is opaque black, 0/1 opaque white, 1/0 see-through,
      // and 1/1 inverts the screen, which BGRA cannot express.
      const std::uint8_t v = (white && !masked) ? 255 : 0;
      p[0] = p[1] = p[2] = v;
      p[3] = masked && white ? 255 : (masked ? 0 : 255); // an inverting pixel shows as black
    } else if (ownAlpha) {
      std::memcpy(p, &colorPixels[i * 4], 4);
    } else if (!masked) {
      std::memcpy(p, &colorPixels[i * 4], 3);
      p[3] = 255;
    }
  }
  image.HasAlpha = false;
  for (std::size_t i = 3; i < image.Pixels.size() && !image.HasAlpha; i += 4)
    image.HasAlpha = image.Pixels[i] != 255;
  return true;
}

// Builds a 32-bit colour bitmap and a matching mask and joins them into an icon. An image without
// area empties the object and still counts as success.
bool TIcon::SetRawImage(const TRawImage& image) {
  if (image.Width <= 0 || image.Height <= 0) {
    SetHandle(nullptr);
    return true;
  }
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = image.Width;
  bi.bmiHeader.biHeight = -image.Height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  THBitmap color(::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!color || !bits) throw EOutOfResources(L"Cannot create an icon of this size");
  std::memcpy(bits, image.Pixels.data(), image.Pixels.size());
  // Monochrome rows for CreateBitmap are padded to 16 bits.
  const int maskStride = ((image.Width + 15) / 16) * 2;
  std::vector<std::uint8_t> maskBits(std::size_t(maskStride) * std::size_t(image.Height), 0);
  // A mask bit is set where alpha is 0, with the leftmost pixel in the highest bit: x = 10 lands
  // in byte 1 as 0x80 >> 2 = 0x20. Partly transparent pixels stay unmasked and rely on the alpha
  // channel.
  for (int y = 0; y < image.Height; ++y)
    for (int x = 0; x < image.Width; ++x)
      if (image.Row(y)[x * 4 + 3] == 0)
        maskBits[std::size_t(y) * maskStride + x / 8] |= std::uint8_t(0x80 >> (x % 8));
  THBitmap mask(::CreateBitmap(image.Width, image.Height, 1, 1, maskBits.data()));
  // CreateIconIndirect copies both bitmaps, so color and mask remain owned by this function and go
  // away when it returns.
  ICONINFO ii{TRUE, 0, 0, mask.Get(), color.Get()};
  HICON icon = ::CreateIconIndirect(&ii);
  if (!icon) throw EOutOfResources(L"Cannot create an icon of this size");
  SetHandle(icon);
  return true;
}

// Picks one picture from the directory of an ICO file, checks its header against the bytes
// available and has Windows build the icon. The directory is a 6-byte header (0, type 1, count)
// followed by 16 bytes per entry.
void TIcon::LoadFromStream(TStream& stream) {
  const std::vector<std::uint8_t> data = stream.ReadRest();
  const std::uint8_t* d = data.data();
  const std::size_t size = data.size();
  if (size < 6 || Little16(d) != 0 || Little16(d + 2) != 1 || Little16(d + 4) == 0)
    throw EInvalidGraphic(L"Icon image is not valid");
  const std::size_t count = Little16(d + 4);
  if (6 + 16 * count > size) throw EInvalidGraphic(L"Icon image is not valid");
  int best = -1;
  std::int64_t bestScore = -1;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* e = d + 6 + 16 * i;
    const std::uint32_t bytes = Little32(e + 8), offset = Little32(e + 12);
    // Testing offset first keeps size - offset from wrapping. Entries that point outside the data
    // are skipped, so one bad entry doesn't spoil the rest. The minimum of 8 bytes also makes the
    // PNG signature comparison below stay in range.
    if (offset >= size || bytes > size - offset || bytes < 8) continue;
    // The directory has one byte per side, and 0 stands for 256.
    const int w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256;
    const int bpp = Little16(e + 6);
    // Area outweighs colour depth: 32 x 32 at 32 bits scores 65568, 48 x 48 at 8 bits scores
    // 147464 and wins. Depth decides between equal sizes, and on a full tie the earlier entry is
    // kept.
    const std::int64_t score = std::int64_t(w) * h * 64 + bpp;
    if (score > bestScore) bestScore = score, best = int(i);
  }
  if (best < 0) throw EInvalidGraphic(L"Icon image is not valid");
  const std::uint8_t* e = d + 6 + 16 * best;
  const std::uint32_t bytes = Little32(e + 8), offset = Little32(e + 12);
  const std::uint8_t* res = d + offset;
  static const std::uint8_t pngSig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (std::memcmp(res, pngSig, 8) != 0) {
    // A DIB: its header must describe no more than the entry holds.
    if (bytes < sizeof(BITMAPINFOHEADER)) throw EInvalidGraphic(L"Icon image is not valid");
    BITMAPINFOHEADER ih;
    // Copied out because the offset comes from the file and may not be aligned for the structure.
    std::memcpy(&ih, res, sizeof ih);
    const int bpp = ih.biBitCount;
    const bool known = bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
    const std::int64_t w = ih.biWidth, h2 = ih.biHeight;
    if (ih.biSize < sizeof ih || !known || w <= 0 || w > 1024 || h2 <= 0 || h2 > 2048)
      throw EInvalidGraphic(L"Icon image is not valid");
    // The header's height counts the colour rows and the mask rows together, so the picture has
    // half as many.
    const std::int64_t h = h2 / 2;
    const std::int64_t colors = bpp <= 8 ? (ih.biClrUsed ? ih.biClrUsed : (1 << bpp)) : 0;
    // Header, colour table, colour rows and mask rows, each row padded to four bytes. For 32 x 32
    // at 32 bits: 40 + 0 + 4096 + 128 = 4264 bytes. The sum is 64-bit, so large header values
    // can't wrap it below the entry's length.
    const std::int64_t need =
        ih.biSize + colors * 4 + ((w * bpp + 31) / 32) * 4 * h + ((w + 31) / 32) * 4 * h;
    if (colors > 256 || need > std::int64_t(bytes)) throw EInvalidGraphic(L"Icon image is truncated");
  }
  const int w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256;
  HICON icon =
      ::CreateIconFromResourceEx(const_cast<PBYTE>(res), bytes, TRUE, 0x00030000, w, h, LR_DEFAULTCOLOR);
  if (!icon) throw EInvalidGraphic(L"Icon image is not valid");
  SetHandle(icon);
}

// Writes an ICO file with a single 32-bit entry: directory, header, colour rows, mask rows. The
// pixels come through GetRawImage, so an icon with fewer colours is saved as 32-bit too.
void TIcon::SaveToStream(TStream& stream) const {
  TRawImage image;
  if (!GetRawImage(image)) throw EInvalidGraphic(L"An empty icon cannot be saved");
  // The directory's size bytes can't express more than 256, which they store as 0.
  if (image.Width > 256 || image.Height > 256)
    throw EInvalidGraphic(L"Icons larger than 256 pixels cannot be saved");
  // Mask rows in a file are padded to 32 bits, unlike the 16 bits CreateBitmap wants in
  // SetRawImage: a width of 33 takes 8 bytes here.
  const std::uint32_t maskStride = ((std::uint32_t(image.Width) + 31) / 32) * 4;
  const std::uint32_t xorBytes = std::uint32_t(image.Width) * std::uint32_t(image.Height) * 4;
  const std::uint32_t andBytes = maskStride * std::uint32_t(image.Height);
  const std::uint32_t resBytes = sizeof(BITMAPINFOHEADER) + xorBytes + andBytes;

  std::uint8_t dir[6 + 16] = {0, 0, 1, 0, 1, 0};
  dir[6] = std::uint8_t(image.Width == 256 ? 0 : image.Width);
  dir[7] = std::uint8_t(image.Height == 256 ? 0 : image.Height);
  dir[10] = 1;  // planes
  dir[12] = 32; // bits
  std::memcpy(dir + 14, &resBytes, 4);
  const std::uint32_t offset = sizeof dir;
  std::memcpy(dir + 18, &offset, 4);
  stream.WriteBuffer(dir, sizeof dir);

  BITMAPINFOHEADER ih{};
  ih.biSize = sizeof ih;
  ih.biWidth = image.Width;
  // Doubled because the header covers colour and mask rows, the same convention LoadFromStream
  // halves again.
  ih.biHeight = image.Height * 2;
  ih.biPlanes = 1;
  ih.biBitCount = 32;
  ih.biCompression = BI_RGB;
  ih.biSizeImage = xorBytes + andBytes;
  stream.WriteBuffer(&ih, sizeof ih);
  // A positive biHeight means the bottom row comes first, so both loops run upwards through the
  // top-down image.
  for (int y = image.Height - 1; y >= 0; --y)
    stream.WriteBuffer(image.Row(y), std::size_t(image.Width) * 4);
  std::vector<std::uint8_t> row(maskStride);
  for (int y = image.Height - 1; y >= 0; --y) {
    std::fill(row.begin(), row.end(), 0);
    for (int x = 0; x < image.Width; ++x)
      if (image.Row(y)[x * 4 + 3] == 0) row[x / 8] |= std::uint8_t(0x80 >> (x % 8));
    stream.WriteBuffer(row.data(), row.size());
  }
}

// ---- TPngImage -----------------------------------------------------------------------------------------

TPngImage::TPngImage() = default;
TPngImage::~TPngImage() = default;

// Answers from the header and the tRNS data, not from the pixels. Palette alphas 0, 255, 255 give
// ptmBit, while 0, 128 give ptmPartial. Greyscale and RGB files can name just one see-through
// colour, so tRNS there means ptmBit.
TPngTransparencyMode TPngImage::TransparencyMode() const noexcept {
  switch (FHeader.ColorType) {
  case COLOR_GRAYSCALEALPHA:
  case COLOR_RGBALPHA:
    return TPngTransparencyMode::ptmPartial;
  case COLOR_PALETTE:
    if (!FHasTrns) return TPngTransparencyMode::ptmNone;
    // A palette whose alphas are all 0 or 255 is only a set of see-through colours.
    for (std::uint8_t a : FTrns)
      if (a != 0 && a != 255) return TPngTransparencyMode::ptmPartial;
    return TPngTransparencyMode::ptmBit;
  default:
    return FHasTrns ? TPngTransparencyMode::ptmBit : TPngTransparencyMode::ptmNone;
  }
}

// A tRNS chunk may be shorter than the palette, and the entries it leaves out are opaque: with 3
// alphas, index 3 returns 255. An index out of range and an image without a palette give 255 as
// well.
std::uint8_t TPngImage::PaletteAlpha(int index) const noexcept {
  if (index < 0 || std::size_t(index) >= FTrns.size() || FHeader.ColorType != COLOR_PALETTE) return 255;
  return FTrns[std::size_t(index)];
}

// Starts a new, fully transparent RGBA image; existing pixels are not kept. Negative sides count
// as 0.
void TPngImage::SetSize(int width, int height) {
  TRawImage blank;
  blank.Width = std::max(width, 0);
  blank.Height = std::max(height, 0);
  if (std::int64_t(blank.Width) * blank.Height > MaxPixels) throw EInvalidGraphic(L"PNG image is too large");
  blank.HasAlpha = true;
  blank.Pixels.assign(std::size_t(blank.Width) * std::size_t(blank.Height) * 4, 0);
  SetRawImage(blank);
}

// Gives direct access to a row of BGRA pixels. After writing through the pointer, call
// PixelsChanged; otherwise drawing may use the old cached bitmap and saving may write the old file
// bytes. The pointer is invalid once the image is replaced.
std::uint8_t* TPngImage::ScanLine(int y) {
  if (y < 0 || y >= FImage.Height)
    throw EInvalidOperation(L"Scan line index out of range: " + std::to_wstring(y));
  return FImage.Row(y);
}

const std::uint8_t* TPngImage::ScanLine(int y) const {
  return const_cast<TPngImage*>(this)->ScanLine(y);
}

// One byte per pixel whatever the file's bit depth. Null means there is nothing to read: a bad
// row, an image without a palette, or one whose frame WIC didn't deliver as indices.
const std::uint8_t* TPngImage::IndexScanLine(int y) const {
  if (FIndices.empty() || y < 0 || y >= FImage.Height) return nullptr;
  return FIndices.data() + std::size_t(y) * std::size_t(FImage.Width);
}

// Drops the kept file bytes, so the next save encodes the current pixels, and the cached bitmap,
// so the next draw rebuilds it.
void TPngImage::PixelsChanged() {
  FSource.clear();
  FCache.reset();
  Changed();
}

// Built on the first draw and reused until something resets FCache. The returned reference is good
// only until that reset.
const TBitmap& TPngImage::DrawCache() const {
  if (!FCache) FCache = BitmapOf(FImage);
  return *FCache;
}

void TPngImage::Draw(TCanvas& canvas, const TRect& r) const {
  if (Empty()) return;
  DrawCache().Draw(canvas, r);
}

void TPngImage::DrawTransparent(TCanvas& canvas, const TRect& r, std::uint8_t opacity) const {
  if (Empty()) return;
  DrawCache().DrawTransparent(canvas, r, opacity);
}

void TPngImage::Assign(const TPersistent& source) {
  if (const auto* png = dynamic_cast<const TPngImage*>(&source)) {
    if (png == this) return;
    FHeader = png->FHeader;
    FPalette = png->FPalette;
    FTrns = png->FTrns;
    FHasTrns = png->FHasTrns;
    FImage = png->FImage;
    FIndices = png->FIndices;
    FSource = png->FSource;
    FCache.reset();
    // Transparent() follows from the fields copied above, so the base class's stored flag can be
    // brought in line only after them. It is written only when the two differ.
    if (Transparent() != TGraphic::Transparent()) TGraphic::SetTransparent(Transparent());
    Changed();
    return;
  }
  TGraphic::Assign(source);
}

std::unique_ptr<TGraphic> TPngImage::Clone() const {
  auto copy = std::make_unique<TPngImage>();
  copy->Assign(*this);
  return copy;
}

bool TPngImage::GetRawImage(TRawImage& image) const {
  image = FImage;
  return true;
}

bool TPngImage::SetRawImage(const TRawImage& image) {
  // Replaces everything the object knew about a loaded file. The image becomes plain 8-bit RGB or
  // RGBA without palette, indices or tRNS, and the cleared FSource makes the next save encode it.
  // A pixel buffer that is too short is filled up with 255.
  FImage = image;
  FImage.Pixels.resize(std::size_t(std::max(image.Width, 0)) * std::size_t(std::max(image.Height, 0)) * 4,
                       255);
  FHeader = TPngHeader{};
  FHeader.Width = FImage.Width;
  FHeader.Height = FImage.Height;
  FHeader.BitDepth = 8;
  FHeader.ColorType = image.HasAlpha ? COLOR_RGBALPHA : COLOR_RGB;
  FPalette.clear();
  FTrns.clear();
  FHasTrns = false;
  FIndices.clear();
  FSource.clear();
  FCache.reset();
  Changed();
  return true;
}

// Walks the chunks for the header, palette and transparency, lets WIC decode the pixels, then adds
// palette indices or the single see-through colour. Members are assigned at the very end, after
// the last check that can refuse the file.
void TPngImage::LoadFromStream(TStream& stream) {
  std::vector<std::uint8_t> data = stream.ReadRest();
  static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // The 25 bytes after the signature are a complete IHDR chunk: length 4, type 4, body 13,
  // checksum 4. With that minimum the loop below runs at least once, and it either fills the
  // header or throws.
  if (data.size() < 8 + 25 || std::memcmp(data.data(), signature, 8) != 0)
    throw EInvalidGraphic(L"PNG image is not valid");

  // The header facts come from the chunks themselves; WIC gives only pixels.
  TPngHeader header;
  std::vector<TPngPaletteEntry> palette;
  std::vector<std::uint8_t> trns;
  bool hasTrns = false, hasHeader = false;
  std::size_t pos = 8;
  // Each chunk takes 12 bytes besides its body: IHDR at 8 with length 13 puts the next chunk at
  // 33. The loop condition keeps the subtraction in the length check from going below zero.
  // Checksums are not verified in this walk, and data that ends without IEND is accepted here.
  while (pos + 12 <= data.size()) {
    const std::uint32_t length = BigEndian32(&data[pos]);
    if (length > data.size() - pos - 12) throw EInvalidGraphic(L"PNG image is truncated");
    const std::uint8_t* type = &data[pos + 4];
    const std::uint8_t* body = &data[pos + 8];
    if (!hasHeader) {
      if (std::memcmp(type, "IHDR", 4) != 0 || length != 13) throw EInvalidGraphic(L"PNG image is not valid");
      // Capped so the cast to int can't turn negative. A value that large still fails CheckSize
      // later.
      header.Width = int(std::min<std::uint32_t>(BigEndian32(body), 0x7FFFFFFF));
      header.Height = int(std::min<std::uint32_t>(BigEndian32(body + 4), 0x7FFFFFFF));
      header.BitDepth = body[8];
      header.ColorType = body[9];
      header.CompressionMethod = body[10];
      header.FilterMethod = body[11];
      header.InterlaceMethod = body[12];
      hasHeader = true;
    } else if (std::memcmp(type, "PLTE", 4) == 0) {
      if (length % 3 != 0 || length > 768) throw EInvalidGraphic(L"PNG palette is not valid");
      palette.resize(length / 3);
      for (std::size_t i = 0; i < palette.size(); ++i)
        palette[i] = {body[i * 3], body[i * 3 + 1], body[i * 3 + 2]};
    } else if (std::memcmp(type, "tRNS", 4) == 0) {
      if (length > 256) throw EInvalidGraphic(L"PNG transparency is not valid");
      trns.assign(body, body + length);
      hasTrns = true;
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      break;
    }
    pos += 12 + length;
  }
  const int bits = header.BitDepth;
  const bool depthOk =
      (header.ColorType == COLOR_GRAYSCALE &&
       (bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16)) ||
      (header.ColorType == COLOR_PALETTE && (bits == 1 || bits == 2 || bits == 4 || bits == 8)) ||
      ((header.ColorType == COLOR_RGB || header.ColorType == COLOR_GRAYSCALEALPHA ||
        header.ColorType == COLOR_RGBALPHA) &&
       (bits == 8 || bits == 16));
  if (!depthOk) throw EInvalidGraphic(L"PNG image has an unsupported colour type or bit depth");
  // The declared size is tested before WIC sees the file. ReadBgra tests the decoder's size too,
  // and the two must then agree, because the palette indices are laid out by the header's
  // dimensions.
  CheckSize(UINT(header.Width), UINT(header.Height), L"PNG");
  if (header.ColorType == COLOR_PALETTE && palette.empty()) throw EInvalidGraphic(L"PNG palette is missing");

  TComPtr<IWICBitmapDecoder> decoder = OpenDecoder(data, GUID_ContainerFormatPng, L"PNG");
  TComPtr<IWICBitmapFrameDecode> frame;
  Check(decoder->GetFrame(0, frame.Put()), L"PNG image is not valid");
  TRawImage image;
  ReadBgra(frame.Get(), image, L"PNG");
  if (image.Width != header.Width || image.Height != header.Height)
    throw EInvalidGraphic(L"PNG image is not valid");

  std::vector<std::uint8_t> indices;
  if (header.ColorType == COLOR_PALETTE) {
    WICPixelFormatGUID format{};
    frame->GetPixelFormat(&format);
    const UINT w = UINT(header.Width), h = UINT(header.Height);
    const UINT stride = (w * UINT(bits) + 7) / 8;
    std::vector<std::uint8_t> packed(std::size_t(stride) * h);
    const bool indexed = format == GUID_WICPixelFormat8bppIndexed ||
                         format == GUID_WICPixelFormat4bppIndexed ||
                         format == GUID_WICPixelFormat2bppIndexed || format == GUID_WICPixelFormat1bppIndexed;
    // The depth comes from the frame, not the header, since the decoder chooses the layout it
    // delivers. Stride and unpacking have to follow that choice.
    UINT frameBits = format == GUID_WICPixelFormat8bppIndexed   ? 8
                     : format == GUID_WICPixelFormat4bppIndexed ? 4
                     : format == GUID_WICPixelFormat2bppIndexed ? 2
                                                                : 1;
    const UINT frameStride = (w * frameBits + 7) / 8;
    packed.resize(std::size_t(frameStride) * h);
    if (indexed && SUCCEEDED(frame->CopyPixels(nullptr, frameStride, UINT(packed.size()), packed.data()))) {
      indices.resize(std::size_t(w) * h);
      for (UINT y = 0; y < h; ++y)
        for (UINT x = 0; x < w; ++x) {
          // Pixels are packed from the high bits down. At 4 bits, x = 2 reads byte 1 with shift 4
          // and x = 3 reads byte 1 with shift 0; at 2 bits, x = 5 reads byte 1 with shift 4 and
          // mask 3.
          const std::uint8_t byte = packed[std::size_t(y) * frameStride + x * frameBits / 8];
          const UINT shift = 8 - frameBits - (x * frameBits) % 8;
          indices[std::size_t(y) * w + x] = std::uint8_t((byte >> shift) & ((1u << frameBits) - 1));
        }
    }
  } else if (hasTrns && bits == 8 && (header.ColorType == COLOR_GRAYSCALE || header.ColorType == COLOR_RGB) &&
             trns.size() >= (header.ColorType == COLOR_RGB ? 6u : 2u)) {
    // One colour is see-through; decoders differ in applying it, so it is applied here.
    const std::uint8_t r = trns[1];
    const std::uint8_t g = header.ColorType == COLOR_RGB ? trns[3] : r;
    const std::uint8_t b = header.ColorType == COLOR_RGB ? trns[5] : r;
    for (std::size_t i = 0; i < image.Pixels.size(); i += 4)
      if (image.Pixels[i] == b && image.Pixels[i + 1] == g && image.Pixels[i + 2] == r) {
        image.Pixels[i + 3] = 0;
        image.HasAlpha = true;
      }
  }

  FHeader = header;
  FPalette = std::move(palette);
  FTrns = std::move(trns);
  FHasTrns = hasTrns;
  FImage = std::move(image);
  // TransparencyMode reads FHeader, FTrns and FHasTrns, so this line must follow their assignment.
  // A file that declares transparency counts as having alpha even if its pixels all turn out
  // opaque.
  FImage.HasAlpha = FImage.HasAlpha || TransparencyMode() != TPngTransparencyMode::ptmNone;
  FIndices = std::move(indices);
  FSource = std::move(data);
  FCache.reset();
  if (Transparent() != TGraphic::Transparent()) TGraphic::SetTransparent(Transparent());
  Changed();
}

void TPngImage::SaveToStream(TStream& stream) const {
  // An untouched image goes out byte for byte, which preserves chunks that the decoded pixels
  // don't carry. FSource is empty only after SetRawImage, PixelsChanged or before any load.
  if (!FSource.empty()) {
    stream.WriteBuffer(FSource.data(), FSource.size());
    return;
  }
  const std::vector<std::uint8_t> bytes =
      Encode(GUID_ContainerFormatPng, FImage, FImage.HasAlpha, -1, L"PNG");
  stream.WriteBuffer(bytes.data(), bytes.size());
}

// ---- TJPEGImage ----------------------------------------------------------------------------------------

TJPEGImage::TJPEGImage() {
  FBitmap.SetPixelFormat(TPixelFormat::pf24bit);
}
TJPEGImage::~TJPEGImage() = default;

// Clamps to 1..100. A real change drops the loaded bytes, so the next save compresses the decoded
// pixels again; setting the current value keeps them and the save stays lossless. The picture on
// screen is unaffected, so no change is announced.
void TJPEGImage::SetCompressionQuality(int value) {
  value = std::clamp(value, 1, 100);
  if (value == FQuality) return;
  FQuality = value;
  FSource.clear(); // the next save encodes at the new quality
}

void TJPEGImage::Draw(TCanvas& canvas, const TRect& r) const {
  FBitmap.Draw(canvas, r);
}

void TJPEGImage::Assign(const TPersistent& source) {
  if (const auto* jpeg = dynamic_cast<const TJPEGImage*>(&source)) {
    if (jpeg == this) return;
    FBitmap.Assign(jpeg->FBitmap);
    FQuality = jpeg->FQuality;
    FSource = jpeg->FSource;
    Changed();
    return;
  }
  TGraphic::Assign(source);
}

std::unique_ptr<TGraphic> TJPEGImage::Clone() const {
  auto copy = std::make_unique<TJPEGImage>();
  copy->Assign(*this);
  return copy;
}

bool TJPEGImage::GetRawImage(TRawImage& image) const {
  return FBitmap.GetRawImage(image);
}

bool TJPEGImage::SetRawImage(const TRawImage& image) {
  // JPEG has no transparency, so the flag is cleared on a copy and the colours are stored as they
  // are, without blending.
  TRawImage opaque = image;
  opaque.HasAlpha = false;
  FBitmap.SetRawImage(opaque);
  FSource.clear();
  Changed();
  return true;
}

void TJPEGImage::LoadFromStream(TStream& stream) {
  std::vector<std::uint8_t> data = stream.ReadRest();
  if (data.size() < 4 || data[0] != 0xFF || data[1] != 0xD8)
    throw EInvalidGraphic(L"JPEG image is not valid");
  TComPtr<IWICBitmapDecoder> decoder = OpenDecoder(data, GUID_ContainerFormatJpeg, L"JPEG");
  TComPtr<IWICBitmapFrameDecode> frame;
  Check(decoder->GetFrame(0, frame.Put()), L"JPEG image is not valid");
  TRawImage image;
  ReadBgra(frame.Get(), image, L"JPEG");
  image.HasAlpha = false;
  FBitmap.SetRawImage(image);
  FSource = std::move(data);
  Changed();
}

// Writes the loaded bytes if they are still valid, otherwise encodes the bitmap. WIC takes quality
// as a fraction, so 85 becomes 0.85.
void TJPEGImage::SaveToStream(TStream& stream) const {
  if (!FSource.empty()) {
    stream.WriteBuffer(FSource.data(), FSource.size());
    return;
  }
  TRawImage image;
  FBitmap.GetRawImage(image);
  const std::vector<std::uint8_t> bytes =
      Encode(GUID_ContainerFormatJpeg, image, false, float(FQuality) / 100.0f, L"JPEG");
  stream.WriteBuffer(bytes.data(), bytes.size());
}

// ---- TGIFImage -----------------------------------------------------------------------------------------

namespace {

// The default clock: a thread timer, dispatched by whatever message loop the thread runs.
class TThreadTimerClock : public TAnimationClock {
public:
  ~TThreadTimerClock() override { Cancel(); }

  // Holds at most one pending timer: arming again cancels the earlier one. If SetTimer fails, FId
  // stays 0 and the tick doesn't come. Thread timers belong to the thread that set them, so
  // Schedule, Cancel and destruction must happen on one thread.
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
  // The callback receives just a timer id, and this per-thread map leads from it to the clock. An
  // entry exists exactly while that clock's FId is non-zero.
  static std::map<UINT_PTR, TThreadTimerClock*>& Timers() {
    thread_local std::map<UINT_PTR, TThreadTimerClock*> timers;
    return timers;
  }
  static void CALLBACK Fire(HWND, UINT, UINT_PTR id, DWORD) {
    auto it = Timers().find(id);
    // KillTimer doesn't remove a WM_TIMER message already in the queue, so a late call for a
    // cancelled timer can arrive. Its id is no longer in the map.
    if (it == Timers().end()) return;
    TThreadTimerClock* clock = it->second;
    // One shot: the tick may reschedule, or destroy the clock with its picture.
    std::function<void()> tick = std::move(clock->FTick);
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

// One factory for the whole process. While it is empty, ScheduleNext falls back to
// TThreadTimerClock.
TAnimationClockFactory& ClockFactory() {
  static TAnimationClockFactory factory;
  return factory;
}

struct TGifBlock {
  TRect Bounds;
  int Delay = 0;
  TGIFDisposal Disposal = TGIFDisposal::dmNone;
  int TransparentIndex = -1;
};

struct TGifLayout {
  int Width = 0;
  int Height = 0;
  // -1 means the file has no loop block, 0 means loop for ever, and a positive value counts the
  // repeats.
  int LoopCount = -1;
  std::vector<TGifBlock> Frames;
};

// Walks the block structure (no pixel data) with every length checked. A file cut short keeps the frames
// that were complete.
TGifLayout ParseGif(const std::vector<std::uint8_t>& d) {
  if (d.size() < 13 || std::memcmp(d.data(), "GIF8", 4) != 0 || (d[4] != '7' && d[4] != '9') || d[5] != 'a')
    throw EInvalidGraphic(L"GIF image is not valid");
  TGifLayout gif;
  gif.Width = Little16(&d[6]);
  gif.Height = Little16(&d[8]);
  std::size_t pos = 13;
  // The low three bits give the colour table's size as 2 << n entries of three bytes: n = 7 skips
  // 768 bytes, n = 1 skips 12.
  if (d[10] & 0x80) pos += 3u * (2u << (d[10] & 7));
  // Steps over length-prefixed blocks up to the zero-length one that ends the chain. False means
  // the data ran out first, which also covers a length reaching past the end.
  auto skipSubBlocks = [&](std::size_t& p) {
    while (p < d.size()) {
      const std::size_t n = d[p];
      ++p;
      if (n == 0) return true;
      p += n;
    }
    return false;
  };
  // Collects the settings of a control block, which apply to the next image only. It is reset
  // after each frame so they don't leak into one that has no control block.
  TGifBlock pending;
  while (pos < d.size()) {
    const std::uint8_t kind = d[pos++];
    if (kind == 0x3B) break;
    if (kind == 0x21) {
      if (pos >= d.size()) break;
      const std::uint8_t label = d[pos++];
      if (label == 0xF9 && pos + 5 < d.size() && d[pos] >= 4) {
        const std::uint8_t flags = d[pos + 1];
        // The file counts in hundredths of a second and Delay is in milliseconds: 10 becomes 100.
        pending.Delay = Little16(&d[pos + 2]) * 10;
        const int disposal = (flags >> 2) & 7;
        // The cast relies on TGIFDisposal having the file's numbers 0 to 3; the remaining codes
        // fall back to dmNone. Flags of 0x09, for example, mean disposal 2 with a see-through
        // index.
        pending.Disposal = disposal <= 3 ? TGIFDisposal(disposal) : TGIFDisposal::dmNone;
        pending.TransparentIndex = (flags & 1) ? d[pos + 4] : -1;
      } else if (label == 0xFF && pos + 12 <= d.size() && d[pos] == 11 &&
                 std::memcmp(&d[pos + 1], "NETSCAPE2.0", 11) == 0) {
        const std::size_t sub = pos + 12;
        if (sub + 4 <= d.size() && d[sub] >= 3 && d[sub + 1] == 1) gif.LoopCount = Little16(&d[sub + 2]);
      }
      // pos still stands on the first length byte, whatever was read above, so known and unknown
      // extensions are skipped alike.
      if (!skipSubBlocks(pos)) break;
    } else if (kind == 0x2C) {
      if (pos + 9 > d.size()) break;
      TGifBlock frame = pending;
      const int left = Little16(&d[pos]), top = Little16(&d[pos + 2]);
      frame.Bounds = Bounds(left, top, Little16(&d[pos + 4]), Little16(&d[pos + 6]));
      const std::uint8_t flags = d[pos + 8];
      pos += 9;
      if (flags & 0x80) pos += 3u * (2u << (flags & 7));
      pos += 1; // LZW minimum code size
      if (pos > d.size() || !skipSubBlocks(pos)) break;
      // Added only after all its data blocks were found complete. That is what drops the last,
      // cut-off frame of a truncated file.
      gif.Frames.push_back(frame);
      pending = TGifBlock{};
    } else {
      break; // unknown block: what came before stands
    }
  }
  if (gif.Frames.empty()) throw EInvalidGraphic(L"GIF image has no frames");
  return gif;
}

} // namespace

// Affects GIF images that have not yet made a clock; one that already has a clock keeps it. An
// empty factory restores the default.
void SetAnimationClockFactory(TAnimationClockFactory factory) {
  ClockFactory() = std::move(factory);
}

TGIFImage::TGIFImage() = default;

TGIFImage::~TGIFImage() {
  // The scheduled tick holds this object's address, so it has to be cancelled before the object
  // goes.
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

// Time in milliseconds to show the current frame; 0 if there are no frames or the speed is 0.
// Delays under 20 are treated as 100, so files that state 0 don't race. At speed 200 a delay of
// 100 becomes 50.
int TGIFImage::CurrentDelay() const noexcept {
  if (FFrames.empty() || FSpeed <= 0) return 0;
  int delay = FFrames[std::size_t(FCurrent)].Delay;
  if (delay < 20) delay = 100;
  return std::max(1, int(std::int64_t(delay) * 100 / FSpeed));
}

// Moves to the next frame, wrapping at the end if the loop mode allows it. False means the
// animation is over, and the last frame stays current.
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
      // FLoopsDone is already raised for the pass just finished. With FLoopCount 2 it wraps at 1
      // and 2 and stops at 3, so the frames play three times; with -1 they play once.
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
  // Speed 0 or a single frame stops the timer but leaves FAnimate set, so a later speed change or
  // load can carry on.
  if (!FAnimate || FSpeed <= 0 || FFrames.size() < 2) {
    if (FClock) FClock->Cancel();
    return;
  }
  if (!FClock) FClock = ClockFactory() ? ClockFactory()() : std::make_unique<TThreadTimerClock>();
  // The clock fires once per call, so each successful step arms it again with the new frame's own
  // delay. At the end FAnimate is cleared directly, because SetAnimate(false) would jump back to
  // frame 0 instead of resting on the last one.
  FClock->Schedule(CurrentDelay(), [this] {
    if (StepAnimation())
      ScheduleNext();
    else
      FAnimate = false;
  });
}

// Starting begins a fresh loop count from the current frame. Stopping cancels the tick and rewinds
// to frame 0.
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
  // The current frame's delay starts over in full at the new speed.
  if (FAnimate) ScheduleNext();
}

// Keeps a bitmap for one frame only, rebuilt when FCurrent moves. The caller must have checked
// that there are frames.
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
    // Stops the clock before the frames are exchanged. The copy begins at frame 0 and is not
    // animated, even if the source is.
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

std::unique_ptr<TGraphic> TGIFImage::Clone() const {
  auto copy = std::make_unique<TGIFImage>();
  copy->Assign(*this);
  return copy;
}

bool TGIFImage::GetRawImage(TRawImage& image) const {
  if (FFrames.empty()) return false;
  image = FFrames[std::size_t(FCurrent)].Image;
  return true;
}

// Combines two readings of the file: ParseGif supplies positions, delays, disposal and loop count,
// WIC supplies palette indices and colours. Every frame is stored as a finished full-size picture,
// so any one can be drawn without replaying those before it.
void TGIFImage::LoadFromStream(TStream& stream) {
  std::vector<std::uint8_t> data = stream.ReadRest();
  const TGifLayout layout = ParseGif(data);
  CheckSize(UINT(layout.Width), UINT(layout.Height), L"GIF");
  const std::int64_t canvasPixels = std::int64_t(layout.Width) * layout.Height;

  TComPtr<IWICBitmapDecoder> decoder = OpenDecoder(data, GUID_ContainerFormatGif, L"GIF");
  UINT wicFrames = 0;
  Check(decoder->GetFrameCount(&wicFrames), L"GIF image is not valid");
  const std::size_t count = std::min<std::size_t>(wicFrames, layout.Frames.size());
  if (count == 0) throw EInvalidGraphic(L"GIF image has no frames");
  // Each frame costs a whole canvas, so the limit applies to the total: 1000 x 1000 with 268
  // frames passes, with 300 it is refused.
  if (canvasPixels * std::int64_t(count) > MaxPixels) throw EInvalidGraphic(L"GIF image is too large");

  std::vector<TGIFFrame> frames;
  std::vector<std::uint8_t> canvas(std::size_t(canvasPixels) * 4, 0); // starts see-through
  bool anyTransparent = false;
  for (std::size_t i = 0; i < count; ++i) {
    const TGifBlock& block = layout.Frames[i];
    TComPtr<IWICBitmapFrameDecode> frame;
    // From here on a frame that can't be read mostly ends the loop rather than the load: the
    // frames finished so far are kept, and only having none is an error.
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
    // The canvas has to be saved before this frame is painted, as disposal puts back the state
    // from before it.
    if (block.Disposal == TGIFDisposal::dmPrevious) before = canvas;
    // Frames may reach beyond the canvas. Clipping here keeps the canvas writes in bounds, while
    // the index lookup still counts from the frame's unclipped corner.
    const TRect area = IntersectRect(Bounds(block.Bounds.Left, block.Bounds.Top, int(fw), int(fh)),
                                     TRect(0, 0, layout.Width, layout.Height));
    for (int y = area.Top; y < area.Bottom; ++y)
      for (int x = area.Left; x < area.Right; ++x) {
        const int index =
            indices[std::size_t(y - block.Bounds.Top) * fw + std::size_t(x - block.Bounds.Left)];
        // See-through pixels leave what earlier frames painted. A TransparentIndex of -1 matches
        // no index, and indices beyond the palette are passed over.
        if (index == block.TransparentIndex || UINT(index) >= colorCount) continue;
        const WICColor c = colors[std::size_t(index)];
        std::uint8_t* p = &canvas[(std::size_t(y) * layout.Width + x) * 4];
        // A WICColor is a number of the form 0xAARRGGBB, so its low byte is blue: 0xFFFF8000 is
        // stored as 00 80 FF with alpha 255.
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

    // Disposal runs after the frame was stored and so shapes only the next one. The area is
    // cleared to transparent, not filled with the file's background colour.
    if (block.Disposal == TGIFDisposal::dmBackground) {
      for (int y = area.Top; y < area.Bottom; ++y)
        std::memset(&canvas[(std::size_t(y) * layout.Width + area.Left) * 4], 0,
                    std::size_t(area.Width()) * 4);
    } else if (block.Disposal == TGIFDisposal::dmPrevious) {
      canvas = std::move(before);
    }
  }
  if (frames.empty()) throw EInvalidGraphic(L"GIF image is not valid");

  // The animation is stopped so that no tick meets half-replaced frames, then restarted if it was
  // on. The restart also resets the loop count and uses the new first frame's delay.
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
  // GIF data is written back from the kept bytes; nothing is encoded here, so an object without
  // them can't be saved.
  if (FSource.empty()) throw EInvalidGraphic(L"An empty GIF image cannot be saved");
  stream.WriteBuffer(FSource.data(), FSource.size());
}

// ---- TMetafile -----------------------------------------------------------------------------------------

TMetafile::TMetafile() {
  TGraphic::SetTransparent(true);
}
TMetafile::~TMetafile() = default;

void TMetafile::SetSize(int width, int height) {
  // Changes only the reported size. The recorded drawing is untouched and is scaled to whatever
  // rectangle Draw receives.
  FWidth = std::max(width, 0);
  FHeight = std::max(height, 0);
  Changed();
}

void TMetafile::SetHandle(HENHMETAFILE metafile) {
  FHandle.Reset(metafile);
  FWidth = FHeight = 0;
  ENHMETAHEADER header{};
  if (metafile && ::GetEnhMetaFileHeader(metafile, sizeof header, &header)) {
    // The frame is in hundredths of a millimetre.
    FWidth = ::MulDiv(header.rclFrame.right - header.rclFrame.left, 96, 2540);
    FHeight = ::MulDiv(header.rclFrame.bottom - header.rclFrame.top, 96, 2540);
  }
  Changed();
}

void TMetafile::Draw(TCanvas& canvas, const TRect& r) const {
  if (!FHandle || r.IsEmpty()) return;
  const RECT rc = r;
  ::PlayEnhMetaFile(canvas.Handle(), FHandle.Get(), &rc);
}

void TMetafile::Assign(const TPersistent& source) {
  if (const auto* meta = dynamic_cast<const TMetafile*>(&source)) {
    if (meta == this) return;
    SetHandle(meta->FHandle ? ::CopyEnhMetaFileW(meta->FHandle.Get(), nullptr) : nullptr);
    // SetHandle derived the size from the header; the source may carry another one from SetSize,
    // so its values are copied over.
    FWidth = meta->FWidth;
    FHeight = meta->FHeight;
    return;
  }
  TGraphic::Assign(source);
}

std::unique_ptr<TGraphic> TMetafile::Clone() const {
  auto copy = std::make_unique<TMetafile>();
  copy->Assign(*this);
  return copy;
}

bool TMetafile::GetRawImage(TRawImage& image) const {
  if (Empty() || !FHandle) return false;
  // Plays the records onto a white bitmap of the current size. Areas the metafile doesn't paint
  // come out white, not see-through.
  TBitmap bmp(FWidth, FHeight, TPixelFormat::pf24bit);
  bmp.Canvas().Brush().SetColor(clWhite);
  bmp.Canvas().FillRect(TRect(0, 0, FWidth, FHeight));
  Draw(bmp.Canvas(), TRect(0, 0, FWidth, FHeight));
  return bmp.GetRawImage(image);
}

void TMetafile::LoadFromStream(TStream& stream) {
  const std::vector<std::uint8_t> data = stream.ReadRest();
  if (data.size() > 0x7FFFFFFF) throw EInvalidGraphic(L"Metafile is too large");
  HENHMETAFILE handle = nullptr;
  // An enhanced metafile is recognised by its first record type and the signature at byte 40. The
  // 88 bytes are the size of that header, and the field at byte 48 states the whole file's length.
  if (data.size() >= 88 && Little32(data.data()) == EMR_HEADER && std::memcmp(&data[40], " EMF", 4) == 0) {
    if (Little32(&data[48]) > data.size()) throw EInvalidGraphic(L"Metafile is truncated");
    handle = ::SetEnhMetaFileBits(UINT(data.size()), data.data());
  } else if (data.size() > 22 + 18 && Little32(data.data()) == 0x9AC6CDD7) {
    // A placeable Windows metafile: its bounding box in units of 1/inch.
    const int inch = Little16(&data[14]);
    // Box coordinates are signed 16-bit values and may be negative, hence the casts before
    // subtracting. A box 1440 wide at 1440 units per inch becomes 2540 hundredths of a millimetre.
    const int w = std::int16_t(Little16(&data[10])) - std::int16_t(Little16(&data[6]));
    const int h = std::int16_t(Little16(&data[12])) - std::int16_t(Little16(&data[8]));
    METAFILEPICT pict{MM_ANISOTROPIC, inch > 0 ? ::MulDiv(w, 2540, inch) : 0,
                      inch > 0 ? ::MulDiv(h, 2540, inch) : 0, nullptr};
    // Converts the old format to an enhanced metafile, skipping the 22-byte placeable header. From
    // then on the object holds the new format, and SaveToStream writes that.
    handle = ::SetWinMetaFileBits(UINT(data.size() - 22), data.data() + 22, nullptr, &pict);
  } else {
    throw EInvalidGraphic(L"Metafile is not valid");
  }
  if (!handle) throw EInvalidGraphic(L"Metafile is not valid");
  SetHandle(handle);
}

void TMetafile::SaveToStream(TStream& stream) const {
  if (!FHandle) throw EInvalidGraphic(L"An empty metafile cannot be saved");
  // The first call asks for the size, the second fills the buffer.
  const UINT size = ::GetEnhMetaFileBits(FHandle.Get(), 0, nullptr);
  std::vector<std::uint8_t> bytes(size);
  if (size == 0 || ::GetEnhMetaFileBits(FHandle.Get(), size, bytes.data()) != size)
    throw EInvalidGraphic(L"Metafile cannot be saved");
  stream.WriteBuffer(bytes.data(), bytes.size());
}

// ---- TPicture ------------------------------------------------------------------------------------------

TPicture::TPicture() = default;

TPicture::~TPicture() {
  // The handler installed by Hook captures this picture, so it is removed before the picture's
  // members are destroyed.
  if (FGraphic) FGraphic->OnChange = nullptr;
}

void TPicture::Hook() {
  // Takes over the graphic's OnChange, replacing any handler it had. A change in the graphic is
  // then reported as a change of the picture.
  if (FGraphic) FGraphic->OnChange = [this](TObject*) { Changed(); };
}

void TPicture::Changed() {
  if (OnChange) OnChange(this);
}

// Stores a clone, and the caller keeps the original. Passing the graphic already held does
// nothing; null empties the picture.
void TPicture::SetGraphic(const TGraphic* graphic) {
  if (graphic == FGraphic.get() && graphic) return;
  SetGraphic(graphic ? graphic->Clone() : std::unique_ptr<TGraphic>());
}

// Takes ownership. The old graphic is unhooked before it is released, and the change is announced
// once the new one is in place and hooked.
void TPicture::SetGraphic(std::unique_ptr<TGraphic> graphic) {
  if (FGraphic) FGraphic->OnChange = nullptr;
  FGraphic = std::move(graphic);
  Hook();
  Changed();
}

// Asking for a bitmap converts nothing: if the picture holds another kind of graphic, or none,
// that is discarded for a new TBitmap. Look at Graphic() first when the content matters.
TBitmap& TPicture::Bitmap() {
  if (auto* bmp = dynamic_cast<TBitmap*>(FGraphic.get())) return *bmp;
  SetGraphic(std::make_unique<TBitmap>());
  return static_cast<TBitmap&>(*FGraphic);
}

void TPicture::Assign(const TPersistent& source) {
  if (const auto* picture = dynamic_cast<const TPicture*>(&source)) {
    if (picture != this) SetGraphic(picture->Graphic());
    return;
  }
  if (const auto* graphic = dynamic_cast<const TGraphic*>(&source)) {
    SetGraphic(graphic);
    return;
  }
  TPersistent::Assign(source);
}

// Chooses the class from the leading bytes, testing the length before each comparison. It only
// identifies the format; the chosen class checks the rest when loading. Returns null if nothing
// matches.
std::unique_ptr<TGraphic> TPicture::GraphicForData(const std::uint8_t* d, std::size_t n) {
  static const std::uint8_t png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (n >= 8 && std::memcmp(d, png, 8) == 0) return std::make_unique<TPngImage>();
  if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return std::make_unique<TJPEGImage>();
  if (n >= 6 && std::memcmp(d, "GIF8", 4) == 0) return std::make_unique<TGIFImage>();
  if (n >= 2 && d[0] == 'B' && d[1] == 'M') return std::make_unique<TBitmap>();
  // Bytes 00 00 01 00 followed by a non-zero count mark an ICO file.
  if (n >= 6 && Little32(d) == 0x00010000 && Little16(d + 4) > 0) return std::make_unique<TIcon>();
  if (n >= 44 && Little32(d) == EMR_HEADER && std::memcmp(d + 40, " EMF", 4) == 0)
    return std::make_unique<TMetafile>();
  if (n >= 4 && Little32(d) == 0x9AC6CDD7) return std::make_unique<TMetafile>();
  return nullptr;
}

void TPicture::LoadFromStream(TStream& stream) {
  // Buffered so that the leading bytes can be examined and the whole data then read again by the
  // chosen class, even if the source stream can't go back.
  TMemoryStream data(stream.ReadRest());
  std::unique_ptr<TGraphic> graphic = GraphicForData(data.Memory(), std::size_t(data.Size()));
  if (!graphic) throw EInvalidGraphic(L"Unknown picture file format");
  graphic->LoadFromStream(data);
  // Reached only after a successful load, so a bad file leaves the current picture in place.
  SetGraphic(std::move(graphic));
}

void TPicture::LoadFromFile(const String& fileName) {
  TFileStream file(fileName, TFileMode::fmOpenRead);
  try {
    LoadFromStream(file);
  } catch (const EInvalidGraphic& e) {
    // Puts the file name in front of the message. Errors of other types, such as one from opening
    // the file, pass through unchanged.
    throw EInvalidGraphic(L"\"" + fileName + L"\": " + e.Message());
  }
}

void TPicture::SaveToStream(TStream& stream) const {
  // An empty picture writes nothing here, whereas SaveToFile refuses it before any file is
  // created.
  if (FGraphic) FGraphic->SaveToStream(stream);
}

void TPicture::SaveToFile(const String& fileName) const {
  if (!FGraphic) throw EInvalidGraphic(L"An empty picture cannot be saved");
  FGraphic->SaveToFile(fileName);
}

} // namespace plat

/*
 * Keeps one icon handle together with its size and converts it to and from raw 32-bit pixels and
 * the .ico format. Loading, copying and building from pixels each produce a new handle and pass it
 * to SetHandle, which takes ownership and updates the size. Saving goes the other way: GetRawImage
 * merges the icon's colour bitmap and mask into pixels with alpha, and SaveToStream writes these
 * as a file with a single image.
 */
#include "platform/win32/Wic.h"

#include "platform/Streams.h"

#include <algorithm>
#include <cstring>

namespace plat {

using namespace imaging_detail;

// ---- TIcon ---------------------------------------------------------------------------------------------

TIcon::TIcon() {
  TGraphic::SetTransparent(true);
}
TIcon::~TIcon() = default;

namespace {

// Size of an icon from its bitmaps (a monochrome icon's mask holds AND and XOR halves).
bool IconSize(HICON icon, int& w, int& h) {
  ICONINFO ii{};
  if (!icon || !::GetIconInfo(icon, &ii)) return false;
  // GetIconInfo hands out copies of both bitmaps, which the caller must delete; the holders do so
  // on return.
  THBitmap color(ii.hbmColor), mask(ii.hbmMask);
  BITMAP bm{};
  if (color) {
    ::GetObjectW(color.Get(), sizeof bm, &bm);
    w = bm.bmWidth;
    h = bm.bmHeight;
  } else {
    ::GetObjectW(mask.Get(), sizeof bm, &bm);
    w = bm.bmWidth;
    // A 32 by 32 monochrome icon has a mask 32 wide and 64 high.
    h = bm.bmHeight / 2;
  }
  return true;
}

// The pixels of a bitmap as 32-bit top-down rows.
bool DibPixels(HBITMAP bitmap, int w, int h, std::vector<std::uint8_t>& out) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = w;
  // A negative height asks for the top row first. At 32 bits a row needs no padding, so pixel i
  // starts at byte i * 4.
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  out.assign(std::size_t(w) * std::size_t(h) * 4, 0);
  TWindowDC screen(nullptr);
  return ::GetDIBits(screen.Get(), bitmap, 0, UINT(h), out.data(), &bi, DIB_RGB_COLORS) == h;
}

} // namespace

void TIcon::SetHandle(HICON icon) {
  // Without this check, given and FHandle would both own the same icon, and a refusal would
  // destroy it while FHandle still named it.
  if (icon && icon == FHandle.Get()) return;
  // Ours from here on, also when it is refused.
  THIcon given(icon);
  int w = 0, h = 0;
  // Thrown before any member changes, so the previous icon stays. Null skips the check and clears
  // the icon, with size 0 by 0.
  if (icon && !IconSize(icon, w, h)) throw EInvalidGraphic(L"Icon image is not valid");
  FHandle = std::move(given);
  FWidth = w;
  FHeight = h;
  Changed();
}

HICON TIcon::ReleaseHandle() {
  // The caller now owns the icon and has to destroy it.
  HICON icon = FHandle.Release();
  FWidth = FHeight = 0;
  Changed();
  return icon;
}

void TIcon::Draw(TCanvas& canvas, const TRect& r) const {
  if (!FHandle || r.IsEmpty()) return;
  ::DrawIconEx(canvas.Handle(), r.Left, r.Top, FHandle.Get(), r.Width(), r.Height(), 0, nullptr, DI_NORMAL);
}

void TIcon::Assign(const TPersistent& source) {
  if (const auto* icon = dynamic_cast<const TIcon*>(&source)) {
    if (icon == this) return;
    // Each object destroys its own handle, so the source's icon is duplicated, not shared.
    SetHandle(icon->FHandle ? ::CopyIcon(icon->FHandle.Get()) : nullptr);
    return;
  }
  TGraphic::Assign(source);
}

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
  CheckImageSize(w, h, L"Icon");
  std::vector<std::uint8_t> maskPixels, colorPixels;
  // For a monochrome icon both halves are read at once: the AND rows first, then the XOR rows.
  if (!DibPixels(mask.Get(), w, mono ? 2 * h : h, maskPixels)) return false;
  if (!mono && !DibPixels(color.Get(), w, h, colorPixels)) return false;

  image.Width = w;
  image.Height = h;
  image.Pixels.assign(std::size_t(w) * std::size_t(h) * 4, 0);
  // A 32-bit colour bitmap may have alpha 0 throughout, which means it carries no alpha at all.
  // One nonzero alpha byte is enough to use the bitmap's own alpha; otherwise the AND mask decides
  // what is see-through.
  bool ownAlpha = false;
  if (!mono && bmColor.bmBitsPixel == 32)
    for (std::size_t i = 3; i < colorPixels.size() && !ownAlpha; i += 4)
      ownAlpha = colorPixels[i] != 0;
  for (std::size_t i = 0, n = std::size_t(w) * std::size_t(h); i < n; ++i) {
    std::uint8_t* p = &image.Pixels[i * 4];
    const bool masked = maskPixels[i * 4] != 0; // white in the AND mask: see-through
    if (mono) {
      // The XOR half starts n pixels in: at 32 by 32, n is 1024, so pixel 5 has its AND value at
      // byte 20 and its XOR value at byte 4116.
      const bool white = maskPixels[(n + i) * 4] != 0;
      const std::uint8_t v = (white && !masked) ? 255 : 0;
      p[0] = p[1] = p[2] = v;
      p[3] = masked && white ? 255 : (masked ? 0 : 255); // an inverting pixel shows as black
    } else if (ownAlpha) {
      std::memcpy(p, &colorPixels[i * 4], 4);
    } else if (!masked) {
      // Only the colour bytes are copied, and alpha is set to opaque. Masked pixels keep the zeros
      // from assign and so are fully transparent.
      std::memcpy(p, &colorPixels[i * 4], 3);
      p[3] = 255;
    }
  }
  // Worked out from the finished pixels, so an icon whose mask hides nothing and whose alpha is
  // 255 throughout reports no alpha.
  image.HasAlpha = false;
  for (std::size_t i = 3; i < image.Pixels.size() && !image.HasAlpha; i += 4)
    image.HasAlpha = image.Pixels[i] != 255;
  return true;
}

bool TIcon::SetRawImage(const TRawImage& image) {
  if (image.Width <= 0 || image.Height <= 0) {
    SetHandle(nullptr);
    return true;
  }
  CheckImageSize(image.Width, image.Height, L"Icon");
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = image.Width;
  // Top-down, to match the row order of image.Pixels, so that one memcpy can fill the section.
  // Pixels must therefore hold exactly Width * Height * 4 bytes.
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
  // Only alpha 0 sets a mask bit; partly transparent pixels rely on the colour bitmap's alpha. The
  // leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1 of its row.
  for (int y = 0; y < image.Height; ++y)
    for (int x = 0; x < image.Width; ++x)
      if (image.Row(y)[x * 4 + 3] == 0)
        maskBits[std::size_t(y) * std::size_t(maskStride) + std::size_t(x / 8)] |=
            std::uint8_t(0x80 >> (x % 8));
  THBitmap mask(::CreateBitmap(image.Width, image.Height, 1, 1, maskBits.data()));
  // CreateIconIndirect copies both bitmaps, so the holders may free them afterwards. TRUE makes an
  // icon, for which the hot spot is ignored.
  ICONINFO ii{TRUE, 0, 0, mask.Get(), color.Get()};
  HICON icon = ::CreateIconIndirect(&ii);
  if (!icon) throw EOutOfResources(L"Cannot create an icon of this size");
  SetHandle(icon);
  return true;
}

void TIcon::LoadFromStream(TStream& stream) {
  const std::vector<std::uint8_t> data = stream.ReadRest();
  const TIconEntry entry = ReadIconDirectory(data);
  // Points into data, which must stay alive until the icon has been created.
  const std::uint8_t* res = data.data() + entry.Offset;
  const DWORD bytes = DWORD(entry.Size);
  const int w = entry.Width, h = entry.Height;
  HICON icon =
      ::CreateIconFromResourceEx(const_cast<PBYTE>(res), bytes, TRUE, 0x00030000, w, h, LR_DEFAULTCOLOR);
  if (!icon) throw EInvalidGraphic(L"Icon image is not valid");
  // Reached only once the new icon exists, so a failed load leaves the old one in place.
  SetHandle(icon);
}

void TIcon::SaveToStream(TStream& stream) const {
  TRawImage image;
  if (!GetRawImage(image)) throw EInvalidGraphic(L"An empty icon cannot be saved");
  if (image.Width > 256 || image.Height > 256)
    throw EInvalidGraphic(L"Icons larger than 256 pixels cannot be saved");
  // Mask rows in the file are padded to 32 bits, unlike the 16 bits CreateBitmap takes: 48 pixels
  // need 8 bytes.
  const std::uint32_t maskStride = ((std::uint32_t(image.Width) + 31) / 32) * 4;
  const std::uint32_t xorBytes = std::uint32_t(image.Width) * std::uint32_t(image.Height) * 4;
  const std::uint32_t andBytes = maskStride * std::uint32_t(image.Height);
  // For 32 by 32 this is 40 + 4096 + 128 = 4264 bytes.
  const std::uint32_t resBytes = sizeof(BITMAPINFOHEADER) + xorBytes + andBytes;

  std::uint8_t dir[6 + 16] = {0, 0, 1, 0, 1, 0};
  // The directory has one byte for each dimension, and 0 stands for 256; hence the size limit
  // above.
  dir[6] = std::uint8_t(image.Width == 256 ? 0 : image.Width);
  dir[7] = std::uint8_t(image.Height == 256 ? 0 : image.Height);
  dir[10] = 1;  // planes
  dir[12] = 32; // bits
  std::memcpy(dir + 14, &resBytes, 4);
  // The image data follows directly after the 22 bytes of header and single directory entry.
  const std::uint32_t offset = sizeof dir;
  std::memcpy(dir + 18, &offset, 4);
  stream.WriteBuffer(dir, sizeof dir);

  BITMAPINFOHEADER ih{};
  ih.biSize = sizeof ih;
  ih.biWidth = image.Width;
  // The height counts the colour rows and the mask rows together, as the icon format requires.
  ih.biHeight = image.Height * 2;
  ih.biPlanes = 1;
  ih.biBitCount = 32;
  ih.biCompression = BI_RGB;
  ih.biSizeImage = xorBytes + andBytes;
  stream.WriteBuffer(&ih, sizeof ih);
  // A positive height means bottom-up rows, so the last row is written first. All colour rows come
  // before the mask rows, which use the same order.
  for (int y = image.Height - 1; y >= 0; --y)
    stream.WriteBuffer(image.Row(y), std::size_t(image.Width) * 4);
  std::vector<std::uint8_t> row(maskStride);
  for (int y = image.Height - 1; y >= 0; --y) {
    // The buffer is reused, so bits from the previous row must be cleared; the padding bytes stay
    // zero too.
    std::fill(row.begin(), row.end(), 0);
    for (int x = 0; x < image.Width; ++x)
      if (image.Row(y)[x * 4 + 3] == 0) row[std::size_t(x / 8)] |= std::uint8_t(0x80 >> (x % 8));
    stream.WriteBuffer(row.data(), row.size());
  }
}

} // namespace plat

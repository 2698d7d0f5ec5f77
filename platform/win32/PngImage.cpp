#include "platform/win32/Wic.h"

#include "platform/Streams.h"

#include <algorithm>
#include <cstring>

namespace plat {

using namespace imaging_detail;

// ---- TPngImage -----------------------------------------------------------------------------------------

TPngImage::TPngImage() = default;
TPngImage::~TPngImage() = default;

// Judged from the colour type and the tRNS data, not from the pixels. For a palette, alphas of 0
// and 255 give ptmBit, while 0, 255 and 128 give ptmPartial.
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

// The alpha table may be shorter than the palette, and entries past its end are opaque: with three
// alphas, index 3 gives 255. In other colour types FTrns holds a colour instead of alphas, hence
// the type check.
std::uint8_t TPngImage::PaletteAlpha(int index) const noexcept {
  if (index < 0 || std::size_t(index) >= FTrns.size() || FHeader.ColorType != COLOR_PALETTE) return 255;
  return FTrns[std::size_t(index)];
}

// Drops the old picture instead of scaling it: the new one is transparent black throughout.
// Negative sizes count as 0.
void TPngImage::SetSize(int width, int height) {
  TRawImage blank;
  blank.Width = std::max(width, 0);
  blank.Height = std::max(height, 0);
  CheckImageSize(blank.Width, blank.Height, L"PNG", TEmptyImage::Allowed);
  blank.HasAlpha = true;
  blank.Pixels.assign(std::size_t(blank.Width) * std::size_t(blank.Height) * 4, 0);
  SetRawImage(blank);
}

// Writing through the pointer goes unnoticed until PixelsChanged is called. Until then drawing may
// use the old cached bitmap and saving the old file bytes.
std::uint8_t* TPngImage::ScanLine(int y) {
  if (y < 0 || y >= FImage.Height)
    throw EInvalidOperation(L"Scan line index out of range: " + std::to_wstring(y));
  return FImage.Row(y);
}

const std::uint8_t* TPngImage::ScanLine(int y) const {
  return const_cast<TPngImage*>(this)->ScanLine(y);
}

// Indices take one byte per pixel whatever the bit depth of the file, so a row is exactly Width
// bytes long. The result is null when the picture has no indices, as after SetRawImage.
const std::uint8_t* TPngImage::IndexScanLine(int y) const {
  if (FIndices.empty() || y < 0 || y >= FImage.Height) return nullptr;
  return FIndices.data() + std::size_t(y) * std::size_t(FImage.Width);
}

void TPngImage::PixelsChanged() {
  FSource.clear();
  FCache.reset();
  Changed();
}

const TBitmap& TPngImage::DrawCache() const {
  // Built at the first drawing and reused until a change resets it.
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

// The original file bytes are copied too, so a copy saves the same data as its source.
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
    // Asked only now, when the fields above already describe the new picture.
    if (Transparent() != TGraphic::Transparent()) TGraphic::SetTransparent(Transparent());
    Changed();
    return;
  }
  TGraphic::Assign(source);
}

bool TPngImage::GetRawImage(TRawImage& image) const {
  image = FImage;
  return true;
}

bool TPngImage::SetRawImage(const TRawImage& image) {
  CheckImageSize(image.Width, image.Height, L"PNG", TEmptyImage::Allowed);
  FImage = image;
  // Guarantees four bytes per pixel whatever the caller passed: a 2 x 2 image with only 12 bytes
  // grows to 16, the added ones being 255, and surplus bytes are cut off.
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

// Everything is decoded into locals first, so an exception on the way leaves the old picture as it
// was.
void TPngImage::LoadFromStream(TStream& stream) {
  std::vector<std::uint8_t> data = stream.ReadRest();
  // The header facts come from the chunks themselves; WIC gives only pixels.
  TPngChunks chunks = ReadPngChunks(data);
  const TPngHeader& header = chunks.Header;
  const int bits = header.BitDepth;
  // A reference into chunks, so it must not be read after chunks.Trns is moved out below.
  const std::vector<std::uint8_t>& trns = chunks.Trns;
  const bool hasTrns = chunks.HasTrns;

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
    // Unpacking goes by the depth WIC delivers, which need not be the one in the header.
    UINT frameBits = format == GUID_WICPixelFormat8bppIndexed   ? 8
                     : format == GUID_WICPixelFormat4bppIndexed ? 4
                     : format == GUID_WICPixelFormat2bppIndexed ? 2
                                                                : 1;
    // Rows are padded to whole bytes: 5 pixels of 2 bits take (10 + 7) / 8 = 2 bytes.
    const UINT frameStride = (w * frameBits + 7) / 8;
    packed.resize(std::size_t(frameStride) * h);
    // If no indices can be had, the list stays empty and the picture still loads with its pixels.
    if (indexed && SUCCEEDED(frame->CopyPixels(nullptr, frameStride, UINT(packed.size()), packed.data()))) {
      indices.resize(std::size_t(w) * h);
      for (UINT y = 0; y < h; ++y)
        for (UINT x = 0; x < w; ++x) {
          const std::uint8_t byte = packed[std::size_t(y) * frameStride + x * frameBits / 8];
          // The leftmost pixel sits in the highest bits. With 2 bits and x = 5 the pixel is in
          // byte 1, the shift is 8 - 2 - 2 = 4 and the mask is 3.
          const UINT shift = 8 - frameBits - (x * frameBits) % 8;
          indices[std::size_t(y) * w + x] = std::uint8_t((byte >> shift) & ((1u << frameBits) - 1));
        }
    }
  } else if (hasTrns && bits == 8 && (header.ColorType == COLOR_GRAYSCALE || header.ColorType == COLOR_RGB) &&
             trns.size() >= (header.ColorType == COLOR_RGB ? 6u : 2u)) {
    // One colour is see-through; decoders differ in applying it, so it is applied here.
    const std::uint8_t r = trns[1];
    // Samples in tRNS are 16 bits, high byte first, so 8-bit values lie at offsets 1, 3 and 5.
    // Grey has one sample, used for all three channels.
    const std::uint8_t g = header.ColorType == COLOR_RGB ? trns[3] : r;
    const std::uint8_t b = header.ColorType == COLOR_RGB ? trns[5] : r;
    for (std::size_t i = 0; i < image.Pixels.size(); i += 4)
      if (image.Pixels[i] == b && image.Pixels[i + 1] == g && image.Pixels[i + 2] == r) {
        image.Pixels[i + 3] = 0;
        image.HasAlpha = true;
      }
  }

  FHeader = header;
  FPalette = std::move(chunks.Palette);
  FTrns = std::move(chunks.Trns);
  FHasTrns = hasTrns;
  FImage = std::move(image);
  // TransparencyMode reads FHeader, FTrns and FHasTrns, so this has to come after they are set.
  FImage.HasAlpha = FImage.HasAlpha || TransparencyMode() != TPngTransparencyMode::ptmNone;
  FIndices = std::move(indices);
  FSource = std::move(data);
  FCache.reset();
  if (Transparent() != TGraphic::Transparent()) TGraphic::SetTransparent(Transparent());
  Changed();
}

// A picture unchanged since loading goes out byte for byte, so nothing is lost by encoding it
// again.
void TPngImage::SaveToStream(TStream& stream) const {
  if (!FSource.empty()) {
    stream.WriteBuffer(FSource.data(), FSource.size());
    return;
  }
  const std::vector<std::uint8_t> bytes =
      Encode(GUID_ContainerFormatPng, FImage, FImage.HasAlpha, -1, L"PNG");
  stream.WriteBuffer(bytes.data(), bytes.size());
}

} // namespace plat

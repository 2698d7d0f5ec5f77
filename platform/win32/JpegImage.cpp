#include "platform/win32/Wic.h"

#include "platform/Streams.h"

#include <algorithm>
#include <cstring>

namespace plat {

using namespace imaging_detail;

// ---- TJPEGImage ----------------------------------------------------------------------------------------

TJPEGImage::TJPEGImage() {
  FBitmap.SetPixelFormat(TPixelFormat::pf24bit);
}
TJPEGImage::~TJPEGImage() = default;

void TJPEGImage::SetCompressionQuality(int value) {
  value = std::clamp(value, 1, 100);
  // Clamping comes first, so asking for 150 when the quality is already 100 counts as no change
  // and keeps the source bytes.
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

bool TJPEGImage::GetRawImage(TRawImage& image) const {
  return FBitmap.GetRawImage(image);
}

bool TJPEGImage::SetRawImage(const TRawImage& image) {
  TRawImage opaque = image;
  // JPEG stores no alpha, so the copy is marked opaque and the caller's image stays untouched.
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
  // Reached only after decoding has succeeded, so a throw above leaves the earlier source bytes in
  // place.
  FSource = std::move(data);
  Changed();
}

void TJPEGImage::SaveToStream(TStream& stream) const {
  if (!FSource.empty()) {
    stream.WriteBuffer(FSource.data(), FSource.size());
    return;
  }
  TRawImage image;
  FBitmap.GetRawImage(image);
  // The encoder takes quality as a fraction: 75 is passed as 0.75.
  const std::vector<std::uint8_t> bytes =
      Encode(GUID_ContainerFormatJpeg, image, false, float(FQuality) / 100.0f, L"JPEG");
  stream.WriteBuffer(bytes.data(), bytes.size());
}

} // namespace plat

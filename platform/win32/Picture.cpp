/*
 * Holds at most one graphic and passes its change notices on to the picture's own OnChange. Each
 * replacement ends in the SetGraphic overload that takes ownership, which unhooks the old graphic,
 * hooks the new one and then notifies. Loading chooses the class from the leading bytes, not from
 * the file name, and installs the new graphic only once it has decoded the data.
 */
#include "platform/win32/Wic.h"

#include "platform/Streams.h"

#include <algorithm>
#include <cstring>

namespace plat {

using namespace imaging_detail;

// ---- TPicture ------------------------------------------------------------------------------------------

TPicture::TPicture() = default;

TPicture::~TPicture() {
  // The hook captures this picture, so it is cut before the members are destroyed.
  if (FGraphic) FGraphic->OnChange = nullptr;
}

void TPicture::Hook() {
  if (FGraphic) FGraphic->OnChange = [this](TObject*) { Changed(); };
}

void TPicture::Changed() {
  if (OnChange) OnChange(this);
}

void TPicture::SetGraphic(const TGraphic* graphic) {
  // Setting the graphic already held would only clone it for nothing. Null goes on, so clearing an
  // empty picture still notifies.
  if (graphic == FGraphic.get() && graphic) return;
  SetGraphic(graphic ? graphic->Clone() : std::unique_ptr<TGraphic>());
}

void TPicture::SetGraphic(std::unique_ptr<TGraphic> graphic) {
  if (FGraphic) FGraphic->OnChange = nullptr;
  FGraphic = std::move(graphic);
  Hook();
  Changed();
}

// If another kind of graphic is held, it is discarded for a new bitmap and OnChange fires. The
// reference lasts only until the graphic is replaced.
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

// Each test checks the length before reading, so short data falls through to null.
std::unique_ptr<TGraphic> TPicture::GraphicForData(const std::uint8_t* d, std::size_t n) {
  static const std::uint8_t png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (n >= 8 && std::memcmp(d, png, 8) == 0) return std::make_unique<TPngImage>();
  if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return std::make_unique<TJPEGImage>();
  if (n >= 6 && std::memcmp(d, "GIF8", 4) == 0) return std::make_unique<TGIFImage>();
  if (n >= 2 && d[0] == 'B' && d[1] == 'M') return std::make_unique<TBitmap>();
  if (n >= 6 && Little32(d) == 0x00010000 && Little16(d + 4) > 0) return std::make_unique<TIcon>();
  // The record type alone is a weak sign, so the signature at offset 40 must match too.
  if (n >= 44 && Little32(d) == EMR_HEADER && std::memcmp(d + 40, " EMF", 4) == 0)
    return std::make_unique<TMetafile>();
  if (n >= 4 && Little32(d) == 0x9AC6CDD7) return std::make_unique<TMetafile>();
  return nullptr;
}

void TPicture::LoadFromStream(TStream& stream) {
  // Reading uses up the incoming stream, so the bytes are held in memory to be both inspected and
  // decoded.
  TMemoryStream data(stream.ReadRest());
  std::unique_ptr<TGraphic> graphic = GraphicForData(data.Memory(), std::size_t(data.Size()));
  if (!graphic) throw EInvalidGraphic(L"Unknown picture file format");
  graphic->LoadFromStream(data);
  SetGraphic(std::move(graphic));
}

void TPicture::LoadFromFile(const String& fileName) {
  TFileStream file(fileName, TFileMode::fmOpenRead);
  try {
    LoadFromStream(file);
  } catch (const EInvalidGraphic& e) {
    // Only this exception type gains the file name; others pass through unchanged.
    throw EInvalidGraphic(L"\"" + fileName + L"\": " + e.Message());
  }
}

void TPicture::SaveToStream(TStream& stream) const {
  // An empty picture writes nothing here, whereas SaveToFile throws.
  if (FGraphic) FGraphic->SaveToStream(stream);
}

void TPicture::SaveToFile(const String& fileName) const {
  if (!FGraphic) throw EInvalidGraphic(L"An empty picture cannot be saved");
  FGraphic->SaveToFile(fileName);
}

} // namespace plat

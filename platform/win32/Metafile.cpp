#include "platform/win32/Wic.h"

#include "platform/Streams.h"

#include <algorithm>
#include <cstring>

namespace plat {

using namespace imaging_detail;

// ---- TMetafile -----------------------------------------------------------------------------------------

TMetafile::TMetafile() {
  TGraphic::SetTransparent(true);
}
TMetafile::~TMetafile() = default;

// Changes only the stated size, with negative values becoming 0; the records stay as they are, and
// GetRawImage renders at the new size.
void TMetafile::SetSize(int width, int height) {
  FWidth = std::max(width, 0);
  FHeight = std::max(height, 0);
  Changed();
}

void TMetafile::SetHandle(HENHMETAFILE metafile) {
  FHandle.Reset(metafile);
  // Cleared first, so a null handle or an unreadable header leaves a size of 0 by 0.
  FWidth = FHeight = 0;
  ENHMETAHEADER header{};
  if (metafile && ::GetEnhMetaFileHeader(metafile, sizeof header, &header)) {
    // The frame is in hundredths of a millimetre.
    FWidth = ::MulDiv(header.rclFrame.right - header.rclFrame.left, 96, 2540);
    // 2540 units make one inch, or 96 pixels, so a frame 5080 units high gives 192.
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
    // The records are duplicated so that each object has a handle of its own.
    SetHandle(meta->FHandle ? ::CopyEnhMetaFileW(meta->FHandle.Get(), nullptr) : nullptr);
    // SetHandle has just derived the size from the frame; copying the fields keeps a size that was
    // set on the source through SetSize.
    FWidth = meta->FWidth;
    FHeight = meta->FHeight;
    return;
  }
  TGraphic::Assign(source);
}

bool TMetafile::GetRawImage(TRawImage& image) const {
  if (Empty() || !FHandle) return false;
  TBitmap bmp(FWidth, FHeight, TPixelFormat::pf24bit);
  // Records need not paint every pixel, so the background is filled before playing.
  bmp.Canvas().Brush().SetColor(clWhite);
  bmp.Canvas().FillRect(TRect(0, 0, FWidth, FHeight));
  Draw(bmp.Canvas(), TRect(0, 0, FWidth, FHeight));
  return bmp.GetRawImage(image);
}

void TMetafile::LoadFromStream(TStream& stream) {
  const std::vector<std::uint8_t> data = stream.ReadRest();
  const TMetafileLayout layout = ReadMetafileLayout(data);
  HENHMETAFILE handle = nullptr;
  if (layout.Enhanced) {
    handle = ::SetEnhMetaFileBits(UINT(data.size()), data.data());
  } else {
    const int inch = layout.UnitsPerInch;
    // The extents are in hundredths of a millimetre: a width of 2880 at 1440 units per inch
    // becomes 5080. Without a positive unit count they stay 0, which avoids dividing by zero.
    METAFILEPICT pict{MM_ANISOTROPIC, inch > 0 ? ::MulDiv(layout.Width, 2540, inch) : 0,
                      inch > 0 ? ::MulDiv(layout.Height, 2540, inch) : 0, nullptr};
    handle = ::SetWinMetaFileBits(UINT(data.size() - layout.BodyOffset), data.data() + layout.BodyOffset,
                                  nullptr, &pict);
  }
  if (!handle) throw EInvalidGraphic(L"Metafile is not valid");
  SetHandle(handle);
}

void TMetafile::SaveToStream(TStream& stream) const {
  if (!FHandle) throw EInvalidGraphic(L"An empty metafile cannot be saved");
  // With no buffer the call only returns the size needed; the second call must then copy exactly
  // that many bytes.
  const UINT size = ::GetEnhMetaFileBits(FHandle.Get(), 0, nullptr);
  std::vector<std::uint8_t> bytes(size);
  if (size == 0 || ::GetEnhMetaFileBits(FHandle.Get(), size, bytes.data()) != size)
    throw EInvalidGraphic(L"Metafile cannot be saved");
  stream.WriteBuffer(bytes.data(), bytes.size());
}

} // namespace plat

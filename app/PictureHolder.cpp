/*
 * Paint recomputes the target through PictureRect each time, so no layout is cached and a picture
 * change only has to invalidate the control.
 */
#include "app/PictureHolder.h"

#include <algorithm>

namespace app {

TPictureHolder::TPictureHolder(plat::TComponent* AOwner) : plat::TGraphicControl(AOwner) {
  SetBounds(0, 0, 57, 57);
  FPicture.OnChange = [this](plat::TObject*) { Invalidate(); };
}

TPictureHolder::~TPictureHolder() {
  // FPicture outlives this body, so its handler must not reach a half-destroyed control.
  FPicture.OnChange = nullptr;
}

plat::TRect TPictureHolder::PictureRect() const {
  const plat::TGraphic* graphic = FPicture.Graphic();
  if (graphic == nullptr || graphic->Empty()) return {};
  int w = graphic->Width(), h = graphic->Height();
  const int cw = ClientWidth(), ch = ClientHeight();
  if (w > cw || h > ch) {
    // Shrink by the tighter of the two ratios so the picture keeps its proportions.
    if (static_cast<long long>(w) * ch > static_cast<long long>(h) * cw) {
      // 256x128 in 57x57 gives 57x28; 1000x1 would round to height 0, so 1 keeps it drawable.
      h = std::max(1, static_cast<int>(static_cast<long long>(h) * cw / w));
      w = cw;
    } else {
      w = std::max(1, static_cast<int>(static_cast<long long>(w) * ch / h));
      h = ch;
    }
  }
  const int left = (cw - w) / 2, top = (ch - h) / 2;
  return plat::TRect(left, top, left + w, top + h);
}

void TPictureHolder::Paint() {
  const plat::TRect r = PictureRect();
  // A missing graphic gives an empty rectangle, so it is never dereferenced.
  if (r.Width() > 0 && r.Height() > 0) Canvas().StretchDraw(r, *FPicture.Graphic());
}

} // namespace app

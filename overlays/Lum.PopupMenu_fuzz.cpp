// Feeds arbitrary bytes to a popup menu's LoadFromStream. A stream is either refused with EReadError,
// leaving the menu as it was, or read; what was read must save and load again to the very same bytes.

#include <cstdint>
#include <cstdlib>

#include "overlays/Lum.PopupMenu.h"

using namespace plat;

namespace {

std::vector<std::uint8_t> Save(lum::FXPopupContainer& C) {
  TMemoryStream S;
  C.SaveToStream(S);
  return S.Bytes();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  lum::FXPopupMenu Menu;
  const std::vector<std::uint8_t> Empty = Save(Menu);
  try {
    TMemoryStream S(std::vector<std::uint8_t>(Data, Data + Size));
    Menu.LoadFromStream(S);
  } catch (const EReadError&) {
    if (Save(Menu) != Empty) std::abort();
    return 0;
  }
  const std::vector<std::uint8_t> First = Save(Menu);
  lum::FXPopupMenu Again;
  TMemoryStream S(First);
  Again.LoadFromStream(S);
  if (Save(Again) != First) std::abort();
  return 0;
}

// Making, painting and freeing the whole gallery many times leaves the process's GDI and USER objects
// where they were.

#include "demo/controls/Gallery.h"

#include "platform/win32/Forms_testutil.h"
#include "platform/win32/GuiCounts_testutil.h"
#include "theme/Lum.ThemeManager.h"

#include <gtest/gtest.h>

using namespace gallery;
using namespace plat;
using namespace plat::test;

namespace {

void OneCycle(TBitmap& Buffer) {
  auto Form = std::make_unique<TGalleryForm>(nullptr);
  Form->HandleNeeded();
  Form->Sliding->SetValue(50); // a slide running when the form goes
  Form->PaintTo(Buffer.Canvas().Handle(), 0, 0);
}

} // namespace

TEST(GalleryLeaks, AThousandGalleriesLeaveNoGdiOrUserObjects) {
  lum::ThemeManager->SetDarkThemeMode(lum::FXDarkSetting::ForceLight);
  TGdiPlusToken GdiPlus;
  TBitmap Buffer(640, 400, TPixelFormat::pf32bit);
  for (int I = 0; I < 3; ++I) // the first cycles make lasting system objects (classes, stock fonts)
    OneCycle(Buffer);
  Application->ProcessMessages();
  const TGuiCounts Start = GuiCounts();
  {
    // The counters must see a gallery, or the test could not fail.
    TGalleryForm Held(nullptr);
    Held.HandleNeeded();
    const TGuiCounts With = GuiCounts();
    ASSERT_GT(With.Gdi, Start.Gdi) << "GDI objects cannot be counted here";
    ASSERT_GT(With.User, Start.User) << "USER objects cannot be counted here";
  }
  Application->ProcessMessages();
  for (int I = 0; I < 1000; ++I)
    OneCycle(Buffer);
  Application->ProcessMessages();
  const TGuiCounts End = GuiCounts();
  EXPECT_EQ(End.Gdi, Start.Gdi);
  EXPECT_EQ(End.User, Start.User);
  std::printf("GDI objects %ld -> %ld, USER objects %ld -> %ld over 1,000 galleries\n", Start.Gdi, End.Gdi,
              Start.User, End.User);
}

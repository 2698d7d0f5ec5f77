// Making and freeing a whole form many times leaves the process's GDI and USER objects where they were.

#include "platform/win32/Forms.h"

#include "platform/win32/Forms_testutil.h"
#include "platform/win32/GuiCounts_testutil.h"
#include "platform/win32/Imaging.h"
#include "platform/win32/StdCtrls.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace plat;
using namespace plat::test;

namespace {

// A windowless picture: the image part of the form.
class TPictureBox : public TGraphicControl {
public:
  explicit TPictureBox(TComponent* AOwner) : TGraphicControl(AOwner) {
    TRawImage raw;
    raw.Width = raw.Height = 16;
    raw.HasAlpha = true;
    raw.Pixels.assign(16 * 16 * 4, 0x80);
    FPng.SetRawImage(raw);
  }

protected:
  void Paint() override { Canvas().Draw(0, 0, FPng); }

private:
  TPngImage FPng;
};

void OneCycle(TBitmap& buffer) {
  auto form = std::make_unique<TForm>(nullptr);
  form->SetBounds(0, 0, 200, 120);
  auto* panel = new TPanel(form.get());
  panel->SetAlign(TAlign::alClient);
  panel->SetCaption(L"panel");
  panel->SetParent(form.get());
  for (int i = 0; i < 2; ++i) {
    auto* label = new TLabel(form.get());
    label->SetCaption(L"label " + std::to_wstring(i));
    label->SetTop(10 + 20 * i);
    label->SetParent(panel);
  }
  auto* picture = new TPictureBox(form.get());
  picture->SetBounds(100, 10, 16, 16);
  picture->SetParent(panel);
  auto* timer = new TTimer(form.get());
  timer->SetInterval(1000);
  form->HandleNeeded();
  form->PaintTo(buffer.Canvas().Handle(), 0, 0);
}

} // namespace

TEST(Leaks, TenThousandFormsLeaveNoGdiOrUserObjects) {
  // The counters must see a change, or the test could not fail. The first count's window calls set up the
  // process's window side, which makes lasting GDI objects of its own: counted once before, not in it.
  (void)GuiCounts();
  const TGuiCounts before = GuiCounts();
  std::vector<THBrush> brushes;
  for (int i = 0; i < 5; ++i)
    brushes.emplace_back(::CreateSolidBrush(RGB(i, 0, 0)));
  ASSERT_EQ(GuiCounts().Gdi, before.Gdi + 5) << "GDI objects cannot be counted here";
  brushes.clear();

  TBitmap buffer(200, 120, TPixelFormat::pf32bit);
  for (int i = 0; i < 3; ++i) // the first cycles make lasting system objects (classes, stock fonts)
    OneCycle(buffer);
  Application->ProcessMessages();
  const TGuiCounts start = GuiCounts();
  {
    std::unique_ptr<TForm> held = std::make_unique<TForm>(nullptr);
    held->HandleNeeded();
    ASSERT_GT(GuiCounts().User, start.User) << "USER objects cannot be counted here";
  }
  for (int i = 0; i < 10000; ++i)
    OneCycle(buffer);
  Application->ProcessMessages();
  const TGuiCounts end = GuiCounts();
  EXPECT_EQ(end.Gdi, start.Gdi);
  EXPECT_EQ(end.User, start.User);
}

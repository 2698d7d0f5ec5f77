/*
 * Checks the Win32 colour functions against the current system colours, a running GDI+ and a real
 * form. One brush and pen test needs GDI+ stopped, the other holds a token of its own.
 */
#include "graphics/Lum.ColorFunctions.h"

#include "platform/win32/Forms.h"
#include "platform/win32/SysWin.h"

#include <windows.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

namespace lum {
namespace {

TEST(ColorFunctionsWin, SystemColoursResolveToTheirCurrentRgb) {
  const TColor Window = plat::clWindow;
  const TColor Current = ::GetSysColor(COLOR_WINDOW);
  EXPECT_EQ(ResolveSystemColor(Window), Current);
  // The expected red is 10 lower but not below 0: 255 gives 245, 6 gives 0.
  const int R = std::max(0, int(Current & 0xFF) - 10);
  EXPECT_EQ(AdjustColorLight(Window, -10) & 0xFF, TColor(R));
}

TEST(ColorFunctionsWin, BrushAndPenNeedGdiPlusRunning) {
  ASSERT_FALSE(plat::TGdiPlusToken::Running());
  EXPECT_THROW(MakeSolidBrush(0xFF000000u), plat::EInvalidOperation);
  EXPECT_THROW(MakePen(0xFF000000u, 1), plat::EInvalidOperation);
}

TEST(ColorFunctionsWin, BrushAndPenCarryTheArgbColour) {
  // Declared first so that it is destroyed last, after the brush and the pen.
  plat::TGdiPlusToken Gdi;
  auto Brush = MakeSolidBrush(ColorToArgb(0x00336699, 0x80));
  ASSERT_TRUE(Brush);
  Gdiplus::Color C;
  ASSERT_EQ(Brush->GetColor(&C), Gdiplus::Ok);
  EXPECT_EQ(C.GetValue(), 0x80996633u);

  auto Pen = MakePen(0xFF102030u, 2.5f);
  ASSERT_TRUE(Pen);
  EXPECT_FLOAT_EQ(Pen->GetWidth(), 2.5f);
  ASSERT_EQ(Pen->GetColor(&C), Gdiplus::Ok);
  EXPECT_EQ(C.GetValue(), 0xFF102030u);
}

TEST(ColorFunctionsWin, ApplyTitleBarColorsFillsTheFormsTitleBarInOrder) {
  plat::TForm Form(nullptr);
  const TColor Bg = 2105376, Fg = 16777215;
  ApplyTitleBarColors(Form, Bg, Fg);
  const auto Expected = TitleBarColors(Bg, Fg);
  auto& Bar = Form.CustomTitleBar();
  for (int I = 0; I < plat::TTitleBar::ColorCount; ++I)
    EXPECT_EQ(Bar.Color(static_cast<plat::TTitleBar::TColorIndex>(I)), Expected[std::size_t(I)]) << I;
  // Fixed values catch a change in TitleBarColors itself, which the loop above cannot notice
  // because it compares with that same function.
  EXPECT_EQ(Bar.Color(plat::TTitleBar::ButtonPressedBackgroundColor), 0x3E3E3Eu);
  EXPECT_EQ(Bar.Color(plat::TTitleBar::InactiveForegroundColor), 0xE1E1E1u);
}

} // namespace
} // namespace lum

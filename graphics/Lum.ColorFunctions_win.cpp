/*
 * Makes GDI+ brushes and pens from ARGB colours, resolves system colours and colours a form's
 * title bar. Both makers first require a running GDI+ and then check the new object's status, so
 * the caller gets a usable object it owns or an exception. That object must be released before
 * GDI+ stops.
 */
#include "graphics/Lum.ColorFunctions.h"

#include "platform/win32/Forms.h"
#include "platform/win32/Graphics.h"
#include "platform/win32/SysWin.h"

#include <windows.h>
#include <gdiplus.h>

namespace lum {

TColor ResolveSystemColor(TColor Color) noexcept {
  return plat::ColorToRGB(Color);
}

namespace {

// GDI+ allocates its objects with its own heap, which exists only while it runs.
void RequireGdiPlus() {
  if (!plat::TGdiPlusToken::Running())
    throw plat::EInvalidOperation(L"GDI+ is not running; hold a plat::TGdiPlusToken while drawing with it.");
}

} // namespace

std::unique_ptr<Gdiplus::SolidBrush> MakeSolidBrush(TArgb Color) {
  RequireGdiPlus();
  auto Brush = std::make_unique<Gdiplus::SolidBrush>(Gdiplus::Color(Color));
  if (Brush->GetLastStatus() != Gdiplus::Ok)
    throw plat::EOutOfResources(L"GDI+ could not make a solid brush.");
  return Brush;
}

std::unique_ptr<Gdiplus::Pen> MakePen(TArgb Color, float Width) {
  RequireGdiPlus();
  auto Pen = std::make_unique<Gdiplus::Pen>(Gdiplus::Color(Color), Width);
  if (Pen->GetLastStatus() != Gdiplus::Ok) throw plat::EOutOfResources(L"GDI+ could not make a pen.");
  return Pen;
}

void ApplyTitleBarColors(plat::TForm& Form, TColor Background, TColor Foreground) {
  const auto Colors = TitleBarColors(Background, Foreground);
  auto& Bar = Form.CustomTitleBar();
  // The position in the array is used as the title bar's colour index, so the order TitleBarColors
  // returns must match TColorIndex.
  for (std::size_t I = 0; I < Colors.size(); ++I)
    Bar.SetColor(static_cast<plat::TTitleBar::TColorIndex>(I), Colors[I]);
}

} // namespace lum

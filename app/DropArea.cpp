#include "app/DropArea.h"

#include "graphics/Lum.ColorFunctions.h"
#include "graphics/Lum.VarHelpers.h"
#include "platform/win32/Forms.h"
#include "theme/Lum.ThemeManager.h"

#include <windows.h>
#include <gdiplus.h>

namespace app {

TDropArea::TDropArea(plat::TComponent* AOwner) : plat::TPanel(AOwner) {
  SetTabStop(true);
}

TDropArea::~TDropArea() = default;

bool TDropArea::FocusLineShown() const {
  return FByKeyboard && Focused();
}

void TDropArea::Paint() {
  plat::TPanel::Paint();
  if (!FocusLineShown()) return;
  const plat::TForm* Form = ParentForm();
  const int Ppi = Form != nullptr ? Form->PixelsPerInch() : plat::USER_DEFAULT_DPI;
  // Both sizes scale with the form's DPI: at 192, the inset of 3 becomes 6 and the width of 2
  // becomes 4.
  const int Inset = plat::ScaleValue(FocusInset, Ppi, plat::USER_DEFAULT_DPI);
  const int Width = plat::ScaleValue(FocusWidth, Ppi, plat::USER_DEFAULT_DPI);
  plat::TRect R = ClientRect();
  R.Left += Inset;
  R.Top += Inset;
  R.Right -= Inset;
  R.Bottom -= Inset;
  const auto Pen = lum::MakePen(lum::ColorToArgb(lum::ThemeManager->SystemColor->ForeGround(), 255),
                                static_cast<float>(Width));
  lum::PaintRoundRect(Canvas(), lum::TRoundedRect(R, plat::ScaleValue(8, Ppi, plat::USER_DEFAULT_DPI)),
                      nullptr, Pen.get());
}

void TDropArea::KeyDown(WORD& Key, plat::TShiftState Shift) {
  plat::TPanel::KeyDown(Key, Shift);
  if ((Key == VK_RETURN || Key == VK_SPACE) && (Shift & (plat::ssCtrl | plat::ssAlt | plat::ssShift)) == 0) {
    // Key is a reference, so the caller gets 0 back instead of the key that has just been used.
    Key = 0;
    // Used from the keyboard: the line stays (a click on the area takes it away).
    FByKeyboard = true;
    Click();
  }
}

void TDropArea::MouseDown(plat::TMouseButton Button, plat::TShiftState Shift, int X, int Y) {
  if (FByKeyboard) {
    // A click on an area that already has the focus brings no new DoEnter, so the flag has to be
    // cleared here.
    FByKeyboard = false;
    Invalidate();
  }
  plat::TPanel::MouseDown(Button, Shift, X, Y);
}

void TDropArea::DoEnter() {
  plat::TPanel::DoEnter();
  // The keyboard brought the focus unless a mouse button is down (a click that focuses shows no line).
  FByKeyboard = ::GetKeyState(VK_LBUTTON) >= 0 && ::GetKeyState(VK_RBUTTON) >= 0;
  Invalidate();
}

void TDropArea::WndProc(plat::TMessage& Message) {
  // Keyboard navigation after a click took the line away: it shows again.
  if (Message.Msg == WM_UPDATEUISTATE && LOWORD(Message.WParam) == UIS_CLEAR &&
      (HIWORD(Message.WParam) & UISF_HIDEFOCUS) != 0 && Focused() && !FByKeyboard) {
    FByKeyboard = true;
    Invalidate();
  }
  plat::TPanel::WndProc(Message);
}

void TDropArea::DoExit() {
  plat::TPanel::DoExit();
  FByKeyboard = false;
  Invalidate();
}

} // namespace app

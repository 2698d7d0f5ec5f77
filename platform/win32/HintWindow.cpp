/*
 * Shows hint text in a borderless-style popup that stays on top and never takes the activation.
 * CalcHintRect measures the text from the origin, and ActivateHint takes a screen rectangle, so
 * the result has to be moved into place between the two. The caption carries the text from
 * ActivateHint to Paint, while NCPaint draws the frame.
 */
#include "platform/win32/HintWindow.h"
#include "platform/win32/Forms.h"

namespace plat {

THintWindowClass HintWindowClass = THintWindowClass::Of<THintWindow>();

// ---- THintWindow ---------------------------------------------------------------------------------------

THintWindow::THintWindow(TComponent* AOwner) : TCustomControl(AOwner) {
  SetVisible(false);
  SetColor(clInfoBk);
  SetFont(Screen->HintFont());
  Font().SetColor(clInfoText);
}

void THintWindow::CreateParams(TCreateParams& P) {
  TCustomControl::CreateParams(P);
  // Assigned, not or-ed, so no style bit set by the base survives; the window is a popup without a
  // parent.
  P.Style = WS_POPUP | WS_BORDER;
  P.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
  P.ClassStyle |= CS_SAVEBITS | CS_DROPSHADOW;
  P.WndParent = nullptr;
}

TRect THintWindow::CalcHintRect(int MaxWidth, const String& AHint, void*) {
  TWindowDC dc(nullptr);
  TSelectObject font(dc.Get(), Font().Handle());
  RECT r{0, 0, MaxWidth, 0};
  ::DrawTextW(dc.Get(), AHint.c_str(), static_cast<int>(AHint.size()), &r,
              DT_CALCRECT | DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
  // Room for the frame and the inset Paint uses: text measured at 100 by 16 gives 106 by 18.
  r.right += 6;
  r.bottom += 2;
  return r;
}

void THintWindow::ActivateHint(const TRect& R, const String& AHint) {
  SetCaption(AHint);
  HandleNeeded();
  SetBounds(R.Left, R.Top, R.Width(), R.Height());
  ::SetWindowPos(Handle(), HWND_TOPMOST, R.Left, R.Top, R.Width(), R.Height(),
                 SWP_SHOWWINDOW | SWP_NOACTIVATE);
  SetVisible(true);
  Invalidate();
  Update();
}

void THintWindow::ReleaseHandle() {
  SetVisible(false);
  DestroyHandle();
}

void THintWindow::Paint() {
  TRect r = ClientRect();
  Canvas().Brush().SetColor(Color());
  Canvas().FillRect(r);
  Canvas().Brush().SetStyle(TBrushStyle::bsClear);
  r.Left += 2;
  r.Top += 1;
  Canvas().DrawText(Caption(), r, DT_LEFT | DT_NOPREFIX | DT_WORDBREAK);
}

void THintWindow::NCPaint(HDC DC) {
  RECT r;
  ::GetWindowRect(Handle(), &r);
  ::OffsetRect(&r, -r.left, -r.top);
  THBrush frame(::CreateSolidBrush(ColorToRGB(clWindowFrame)));
  ::FrameRect(DC, &r, frame.Get());
}

void THintWindow::WndProc(TMessage& M) {
  switch (M.Msg) {
  case WM_NCPAINT: {
    TWindowDC dc(Handle(), ::GetWindowDC(Handle()));
    NCPaint(dc.Get());
    M.Result = 0;
    return;
  }
  case WM_NCHITTEST:
    // Mouse input falls through to the window of this thread beneath the hint.
    M.Result = HTTRANSPARENT;
    return;
  case WM_MOUSEACTIVATE:
    M.Result = MA_NOACTIVATE;
    return;
  default:
    break;
  }
  TCustomControl::WndProc(M);
}

} // namespace plat

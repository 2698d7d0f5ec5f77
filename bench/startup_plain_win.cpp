// The reference of the start-up benchmark: the least a Win32 program does to show a window of Sigrove's
// size (a class brush of the same background, a caption, a message loop), centred on the screen.

#include <windows.h>

namespace {

LRESULT CALLBACK WindowProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam) {
  if (Message == WM_DESTROY) {
    ::PostQuitMessage(0);
    return 0;
  }
  return ::DefWindowProcW(Window, Message, WParam, LParam);
}

} // namespace

int WINAPI wWinMain(HINSTANCE Instance, HINSTANCE, PWSTR, int Show) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = Instance;
  wc.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // the arrow
  wc.hbrBackground = ::CreateSolidBrush(RGB(0xF3, 0xF3, 0xF3));
  wc.lpszClassName = L"SigrovePlainWindow";
  ::RegisterClassW(&wc);
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  RECT r{0, 0, 384, 261};
  ::AdjustWindowRect(&r, style, FALSE);
  const int w = r.right - r.left, h = r.bottom - r.top;
  const int x = (::GetSystemMetrics(SM_CXSCREEN) - w) / 2, y = (::GetSystemMetrics(SM_CYSCREEN) - h) / 2;
  const HWND window = ::CreateWindowExW(0, wc.lpszClassName, L"Plain window", style, x, y, w, h, nullptr,
                                        nullptr, Instance, nullptr);
  ::ShowWindow(window, Show);
  MSG m;
  while (::GetMessageW(&m, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&m);
    ::DispatchMessageW(&m);
  }
  return 0;
}

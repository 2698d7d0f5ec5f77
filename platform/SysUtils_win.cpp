// The Win32 side of SysUtils.h.

#include "platform/SysUtils.h"

#include <windows.h>

namespace plat {

String SystemErrorText(std::uint32_t code) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  String text = length != 0 && buffer != nullptr ? String(buffer, length) : String{};
  if (buffer != nullptr) ::LocalFree(buffer);
  // Some texts run over two lines; the person reading gets one.
  for (wchar_t& c : text)
    if (c == L'\r' || c == L'\n') c = L' ';
  while (!text.empty() && (text.back() == L' ' || text.back() == L'.'))
    text.pop_back();
  return text.empty() ? L"system error " + std::to_wstring(code) : text;
}

} // namespace plat

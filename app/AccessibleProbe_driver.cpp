// Reads a running Sigrove window as a screen reader does, from another process: the client object of the
// top-level window with the given title, then the name of each of its simple children, one per line.
// For the end-to-end checks of the real program, whose accessibility library is loaded on first use.
//
//   sigrove-accessible-probe TITLE
//
// Exits 1 when no such window answers with an accessible object, 2 on a wrong command line.

#include <windows.h>
#include <oleacc.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

int main() {
  int count = 0;
  LPWSTR* args = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (args == nullptr || count != 2) {
    std::fprintf(stderr, "usage: sigrove-accessible-probe TITLE\n");
    return 2;
  }
  const HWND window = ::FindWindowW(nullptr, args[1]);
  ::LocalFree(args);
  if (window == nullptr) {
    std::fprintf(stderr, "sigrove-accessible-probe: no such window\n");
    return 1;
  }
  if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  IAccessible* client = nullptr;
  if (FAILED(::AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                          reinterpret_cast<void**>(&client))) ||
      client == nullptr) {
    std::fprintf(stderr, "sigrove-accessible-probe: the window answers no accessible object\n");
    return 1;
  }
  long children = 0;
  client->get_accChildCount(&children);
  for (long id = 1; id <= children; ++id) {
    VARIANT child;
    ::VariantInit(&child);
    child.vt = VT_I4;
    child.lVal = id;
    BSTR name = nullptr;
    if (client->get_accName(child, &name) == S_OK && name != nullptr) {
      const std::wstring text(name, ::SysStringLen(name));
      const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                              nullptr, 0, nullptr, nullptr);
      std::string utf8(static_cast<std::size_t>(bytes), '\0');
      ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), utf8.data(), bytes,
                            nullptr, nullptr);
      std::printf("%s\n", utf8.c_str());
      ::SysFreeString(name);
    }
  }
  client->Release();
  ::CoUninitialize();
  return 0;
}

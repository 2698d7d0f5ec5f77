#pragma once
// The process's GDI and USER object counts, for the leak tests of windows and controls.
//
// WORKAROUND(wine): Wine answers 0 to GetGuiResources; there the process's GDI handle table (which the PEB
// points to, as on Windows) and the calling thread's windows are counted instead. Remove when Wine's
// GetGuiResources counts GDI and USER objects.

#include <windows.h>

#include <winternl.h>

#include <cstdint>

namespace plat::test {

struct TGuiCounts {
  long Gdi = 0;
  long User = 0;
};

inline long CountGdiTable() {
  struct Entry {
    std::uint64_t Object;
    std::uint16_t Process, Count, Upper;
    std::uint8_t Type, Flags;
    std::uint64_t User;
  };
  static_assert(sizeof(Entry) == 24);
  using TQuery = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
  auto query = reinterpret_cast<TQuery>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
  PROCESS_BASIC_INFORMATION info{};
  if (!query ||
      query(::GetCurrentProcess(), 0 /* ProcessBasicInformation */, &info, sizeof(info), nullptr) != 0)
    return -1;
  const auto* peb = reinterpret_cast<const char*>(info.PebBaseAddress);
  const auto* table = *reinterpret_cast<const Entry* const*>(peb + 0xF8); // GdiSharedHandleTable
  if (!table) return -1;
  long n = 0;
  for (int i = 0; i < 0x10000; ++i)
    if (table[i].Type) ++n;
  return n;
}

inline BOOL CALLBACK CountWindow(HWND h, LPARAM p) {
  ++*reinterpret_cast<long*>(p);
  ::EnumChildWindows(h, CountWindow, p);
  return TRUE;
}

inline long CountThreadWindows() {
  long n = 0;
  ::EnumThreadWindows(::GetCurrentThreadId(), CountWindow, reinterpret_cast<LPARAM>(&n));
  for (HWND h = nullptr; (h = ::FindWindowExW(HWND_MESSAGE, h, nullptr, nullptr)) != nullptr;)
    if (::GetWindowThreadProcessId(h, nullptr) == ::GetCurrentThreadId()) ++n;
  return n;
}

inline TGuiCounts GuiCounts() {
  TGuiCounts c;
  c.Gdi = static_cast<long>(::GetGuiResources(::GetCurrentProcess(), GR_GDIOBJECTS));
  c.User = static_cast<long>(::GetGuiResources(::GetCurrentProcess(), GR_USEROBJECTS));
  if (c.Gdi == 0 && c.User == 0) {
    c.Gdi = CountGdiTable();
    c.User = CountThreadWindows();
  }
  return c;
}

} // namespace plat::test

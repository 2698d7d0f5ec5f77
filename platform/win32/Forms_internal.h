#pragma once
// What the parts of Forms.h share among themselves: the messages of the application's utility window and
// the lookup of system functions that older systems lack. Not for use outside the form library.

#include <windows.h>

namespace plat::forms_detail {

inline constexpr UINT WM_SIGROVE_WAKE = WM_APP + 0x100;    // serve the workers' hand-overs
inline constexpr UINT WM_SIGROVE_RELEASE = WM_APP + 0x101; // free a form after the queued messages

// Functions of newer systems, taken when present.
template <class F> F SystemFunction(const wchar_t* module, const char* name) {
  HMODULE m = ::GetModuleHandleW(module);
  if (!m) m = ::LoadLibraryW(module); // stays loaded for the life of the process, as system DLLs do
  return m ? reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(m, name))) : nullptr;
}

} // namespace plat::forms_detail

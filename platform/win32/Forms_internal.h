#pragma once
// What the parts of Forms.h share among themselves: the messages of the application's utility window and
// the lookup of system functions that older systems lack. Not for use outside the form library.

#include "platform/win32/SysWin.h"

#include <windows.h>

namespace plat::forms_detail {

inline constexpr UINT WM_SIGROVE_WAKE = WM_APP + 0x100;    // serve the workers' hand-overs
inline constexpr UINT WM_SIGROVE_RELEASE = WM_APP + 0x101; // free a form after the queued messages

// Functions of newer systems, taken when present (one loader for the whole program).
using plat::SystemFunction;

} // namespace plat::forms_detail

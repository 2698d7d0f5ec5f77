#pragma once
// One line of text drawn with font fallback by runs: characters the DC's font lacks are drawn, run by
// run, in the first fallback face that has them (emoji, CJK, Hebrew, Arabic, symbols), as Windows' own
// font linking does for the controls it draws. Characters outside the basic plane go through Uniscribe,
// which reads them as pairs. A line whose font has every character is drawn by DrawTextW unchanged.

#include <windows.h>

#include <string>

namespace plat {

// The faces tried, in order, for characters the selected font lacks.
const wchar_t* const* FallbackFaces() noexcept;

// DrawTextW for one line (DT_SINGLELINE is implied; DT_LEFT/CENTER/RIGHT, DT_TOP/VCENTER/BOTTOM,
// DT_NOPREFIX and DT_CALCRECT are honoured; ellipsis flags are not: cut the text first). With DT_CALCRECT
// r receives the measured bounds. Returns the line's height.
int DrawTextLine(HDC DC, const std::wstring& Text, RECT& R, UINT Flags);

} // namespace plat

#pragma once
// What the theme follows from the running system: the Windows version, the dark-mode switch and the
// accent colour, plus screenshots of the desktop and of a window for the blurred backdrop.
//
// Nothing here caches: every call reads the system again and releases what it opened, so the theme
// manager can poll the dark-mode switch every 100 ms and see a change at the next tick.

#include "platform/SysUtils.h"

#include <cstdint>

namespace lum {

using plat::String;

// The decimal digits of |Value|, with "0" in front up to Width digits, and "-" in front of that when
// Value is negative (the sign does not count towards Width): -5 at width 3 is "-005", 1234 stays "1234".
String ZeroPadInteger(int Value, int Width);

} // namespace lum

#ifdef _WIN32

#include "platform/win32/Graphics.h"
#include "platform/win32/Registry.h"

#include <memory>

namespace lum {

// The accent colour when the system names none: red 0, green 120, blue 215.
inline constexpr plat::TColor DefaultAccentColor = 14120960;
// What SystemAccentColor(true) adds to each channel of the accent.
inline constexpr int AccentLighten = 50;

// Major + minor / 10 of the version the system really is (not the one a compatibility manifest caps):
// 6.1 on Windows 7, 6.3 on Windows 8.1, 10.0 on Windows 10 and 11.
float WindowsVersion();

// True when applications are to use the dark theme: "AppsUseLightTheme" under
// HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize holds anything but 1.
// No key or no value means light. A value of another type raises plat::ERegistryException.
bool AppsUseDarkTheme();

// The user's accent colour from HKEY_CURRENT_USER\Software\Microsoft\Windows\DWM "AccentColor" (stored
// alpha, blue, green, red from the high byte down; an opaque alpha is dropped), DefaultAccentColor when
// there is none; with Lighter each channel gains AccentLighten, clamped at 255. A value of another type
// raises plat::ERegistryException.
plat::TColor SystemAccentColor(bool Lighter);

// The value Name of the key open in Reader, read as a 32-bit integer and given back as the same 32 bits
// unsigned. Raises plat::ERegistryException when it is missing or of another type.
std::uint32_t ReadCardinal(plat::TRegistry& Reader, const String& Name);

// Copies what the screen shows (all windows included) into Bitmap, which takes the area's size.
// Monitor -2 is the whole desktop (all monitors), -1 the primary monitor, any other value the monitor
// of that index in the screen's monitor list (plat::EListError when there is none). A screen that cannot be
// read raises plat::EOutOfResources.
void CaptureMonitor(plat::TBitmap& Bitmap, int Monitor);

// Puts into Bitmap a new bitmap with the pixels of the top-level window whose title is exactly Title,
// the size of its window rectangle. With no such window, or one that cannot be copied, the new bitmap is
// empty (0 x 0). A bitmap that
// Bitmap held before is released.
void CaptureWindow(std::unique_ptr<plat::TBitmap>& Bitmap, const String& Title);

} // namespace lum

#endif // _WIN32

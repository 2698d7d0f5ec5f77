#include "platform/win32/SysWin.h"

#include "platform/win32/Handles.h"

#include <gdiplus.h>
#include <objbase.h>

#include <mutex>

namespace plat {

TOSVersion GetRealOSVersion() noexcept {
  TOSVersion v;
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  // Asked first because GetVersionExW may report an older Windows to a program whose manifest does
  // not declare support for the running one.
  if (auto fn = SystemFunction<RtlGetVersionFn>(L"ntdll.dll", "RtlGetVersion")) {
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (fn(&info) == 0) return {info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber};
  }
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (::GetVersionExW(&info)) v = {info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber};
#pragma GCC diagnostic pop
  // Keeps TOSVersion's defaults if both calls fail.
  return v;
}

// ---- GDI+ ----------------------------------------------------------------------------------------------

namespace {
std::mutex GdiPlusLock;
int GdiPlusUsers = 0;
ULONG_PTR GdiPlusCookie = 0;
} // namespace

TGdiPlusToken::TGdiPlusToken() {
  std::lock_guard lock(GdiPlusLock);
  // The first token starts GDI+ and later ones only add to the count. A failed start throws before
  // the increment, so the count stays 0 and the next token tries again.
  if (GdiPlusUsers == 0) {
    Gdiplus::GdiplusStartupInput input;
    if (Gdiplus::GdiplusStartup(&GdiPlusCookie, &input, nullptr) != Gdiplus::Ok)
      throw Exception(L"GDI+ could not be started");
  }
  ++GdiPlusUsers;
}

TGdiPlusToken::~TGdiPlusToken() {
  std::lock_guard lock(GdiPlusLock);
  // GDI+ objects must be gone before the last token ends, since they may not be used or freed
  // after the shutdown.
  if (--GdiPlusUsers == 0) {
    Gdiplus::GdiplusShutdown(GdiPlusCookie);
    GdiPlusCookie = 0;
  }
}

bool TGdiPlusToken::Running() noexcept {
  std::lock_guard lock(GdiPlusLock);
  return GdiPlusUsers > 0;
}

// ---- COM -----------------------------------------------------------------------------------------------

// A thread already in the other apartment (RPC_E_CHANGED_MODE) keeps it; COM works there as well.
TComScope::TComScope() noexcept : FStarted(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}

TComScope::~TComScope() {
  // Each successful start needs its own CoUninitialize on the same thread, including S_FALSE for a
  // thread already initialised. A refused start must not be balanced, or it would undo someone
  // else's.
  if (FStarted) ::CoUninitialize();
}

// ---- Files ---------------------------------------------------------------------------------------------

namespace {

// Attributes of what a path finally names, links followed; false when there is nothing there.
bool TargetAttributes(const String& name, DWORD& attrs) {
  if (name.empty()) return false;
  attrs = ::GetFileAttributesW(name.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return false;
  // For a link these attributes describe the link itself, so its target is opened below. Access 0
  // is enough to read attributes, and FILE_FLAG_BACKUP_SEMANTICS is what allows a directory to be
  // opened.
  if (!(attrs & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
  // Opening without FILE_FLAG_OPEN_REPARSE_POINT follows the link; a dangling link fails here.
  THFile h(::CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h.Get(), &info)) return false;
  attrs = info.dwFileAttributes;
  return true;
}

// A forward slash does not count, so "a/b.txt" is treated as one file name.
bool IsDelimiter(wchar_t c) {
  return c == L'\\' || c == L':';
}

std::size_t LastDelimiter(const String& s) {
  // The test comes before the decrement, so index 0 is visited and the unsigned counter ends the
  // loop without wrapping into it.
  for (std::size_t i = s.size(); i-- > 0;)
    if (IsDelimiter(s[i])) return i;
  return String::npos;
}

} // namespace

bool FileExists(const String& fileName) {
  DWORD attrs = 0;
  return TargetAttributes(fileName, attrs) && !(attrs & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const String& dirName) {
  DWORD attrs = 0;
  return TargetAttributes(dirName, attrs) && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

// "C:\dir\a.txt" and "C:a.txt" both give "a.txt"; a path ending in a backslash gives an empty
// name.
String ExtractFileName(const String& fileName) {
  const std::size_t i = LastDelimiter(fileName);
  return i == String::npos ? fileName : fileName.substr(i + 1);
}

// Keeps the delimiter, so this result followed by ExtractFileName's gives the input again.
String ExtractFilePath(const String& fileName) {
  const std::size_t i = LastDelimiter(fileName);
  return i == String::npos ? String() : fileName.substr(0, i + 1);
}

String ExtractFileDir(const String& fileName) {
  const std::size_t i = LastDelimiter(fileName);
  if (i == String::npos) return String();
  // "C:\" and "\" keep their backslash: they are roots, not folders with a trailing delimiter.
  if (fileName[i] == L'\\' && i > 0 && !IsDelimiter(fileName[i - 1])) return fileName.substr(0, i);
  // "C:\a\b" has already returned "C:\a" above. "C:\a" comes here and gives "C:\", and "C:a" gives
  // "C:".
  return fileName.substr(0, i + 1);
}

String ExtractFileDrive(const String& fileName) {
  if (fileName.size() >= 2 && fileName[1] == L':') return fileName.substr(0, 2);
  if (fileName.size() >= 2 && fileName[0] == L'\\' && fileName[1] == L'\\') {
    // For "\\srv\share\dir" the searches find the backslashes after srv and share, giving
    // "\\srv\share". If either is absent, the whole text is returned.
    const std::size_t server = fileName.find(L'\\', 2);
    if (server == String::npos) return fileName;
    const std::size_t share = fileName.find(L'\\', server + 1);
    return share == String::npos ? fileName : fileName.substr(0, share);
  }
  return String();
}

String ExtractFileExt(const String& fileName) {
  for (std::size_t i = fileName.size(); i-- > 0;) {
    if (fileName[i] == L'.') return fileName.substr(i);
    // Stops at the last folder, so the dot in "a.b\c" is not taken for an extension. A name such
    // as ".cfg" counts as all extension.
    if (IsDelimiter(fileName[i])) break;
  }
  return String();
}

// The new extension must bring its own dot: "a.txt" with ".bak" gives "a.bak". Without an old
// extension the new one is appended, and an empty one just removes the old.
String ChangeFileExt(const String& fileName, const String& extension) {
  const String ext = ExtractFileExt(fileName);
  return fileName.substr(0, fileName.size() - ext.size()) + extension;
}

// An empty path becomes "\", which names the root of the current drive.
String IncludeTrailingPathDelimiter(const String& path) {
  return !path.empty() && path.back() == L'\\' ? path : path + L"\\";
}

// Removes a single backslash, even from a root: "C:\" becomes "C:", which means the current folder
// on that drive.
String ExcludeTrailingPathDelimiter(const String& path) {
  return !path.empty() && path.back() == L'\\' ? path.substr(0, path.size() - 1) : path;
}

// ---- Text ----------------------------------------------------------------------------------------------

namespace {
String MapCase(const String& text, DWORD flags) {
  // LCMapStringEx treats a length of 0 as an error, so empty text must not reach it.
  if (text.empty()) return text;
  if (text.size() > 0x7FFFFFFF) throw EConvertError(L"Text too long to change its case");
  // This call only asks for the length; the second one fills the buffer. Passing the size keeps
  // embedded nulls and leaves the terminator out of n. The invariant locale gives the same result
  // whatever the user's language.
  const int n = ::LCMapStringEx(LOCALE_NAME_INVARIANT, flags, text.c_str(), int(text.size()), nullptr, 0,
                                nullptr, nullptr, 0);
  if (n <= 0) throw EConvertError(L"The case of this text cannot be changed");
  String out(std::size_t(n), L'\0');
  ::LCMapStringEx(LOCALE_NAME_INVARIANT, flags, text.c_str(), int(text.size()), out.data(), n, nullptr,
                  nullptr, 0);
  return out;
}
} // namespace

String AnsiUpperCase(const String& text) {
  return MapCase(text, LCMAP_UPPERCASE);
}
String AnsiLowerCase(const String& text) {
  return MapCase(text, LCMAP_LOWERCASE);
}

// ---- DPI -----------------------------------------------------------------------------------------------

int SystemDpi() noexcept {
  using Fn = UINT(WINAPI*)();
  // Looked up once per process; a null result is remembered too, so older systems go straight to
  // the fallback.
  static const Fn fn = SystemFunction<Fn>(L"user32.dll", "GetDpiForSystem");
  if (fn)
    if (const UINT dpi = fn()) return int(dpi);
  TWindowDC screen(nullptr);
  const int dpi = screen ? ::GetDeviceCaps(screen.Get(), LOGPIXELSX) : 0;
  return dpi > 0 ? dpi : 96;
}

int WindowDpi(HWND wnd) noexcept {
  using Fn = UINT(WINAPI*)(HWND);
  static const Fn fn = SystemFunction<Fn>(L"user32.dll", "GetDpiForWindow");
  // A null window, or 0 returned for an invalid one, falls through to the system DPI.
  if (fn && wnd)
    if (const UINT dpi = fn(wnd)) return int(dpi);
  return SystemDpi();
}

int MonitorDpi(HMONITOR monitor) noexcept {
  using Fn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  static const Fn fn = SystemFunction<Fn>(L"shcore.dll", "GetDpiForMonitor");
  UINT x = 0, y = 0;
  if (fn && monitor && SUCCEEDED(fn(monitor, 0 /* MDT_EFFECTIVE_DPI */, &x, &y)) && y) return int(y);
  return SystemDpi();
}

int SystemMetricForDpi(int index, int dpi) noexcept {
  using Fn = int(WINAPI*)(int, UINT);
  static const Fn fn = SystemFunction<Fn>(L"user32.dll", "GetSystemMetricsForDpi");
  if (fn) return fn(index, static_cast<UINT>(dpi));
  // GetSystemMetrics answers in system DPI, so that is the divisor, not 96. A metric of 17 at
  // system DPI 96 gives 26 for 144.
  return ::MulDiv(::GetSystemMetrics(index), dpi, SystemDpi());
}

bool NonClientMetricsForDpi(NONCLIENTMETRICSW& metrics, int dpi) noexcept {
  using Fn = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
  static const Fn fn = SystemFunction<Fn>(L"user32.dll", "SystemParametersInfoForDpi");
  metrics.cbSize = sizeof(metrics);
  if (fn) return fn(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0, static_cast<UINT>(dpi)) != FALSE;
  if (!::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) return false;
  const int system = SystemDpi();
  for (LOGFONTW* f : {&metrics.lfCaptionFont, &metrics.lfSmCaptionFont, &metrics.lfMenuFont,
                      &metrics.lfStatusFont, &metrics.lfMessageFont})
    f->lfHeight = ::MulDiv(f->lfHeight, dpi, system);
  for (int* v : {&metrics.iBorderWidth, &metrics.iScrollWidth, &metrics.iScrollHeight, &metrics.iCaptionWidth,
                 &metrics.iCaptionHeight, &metrics.iSmCaptionWidth, &metrics.iSmCaptionHeight,
                 &metrics.iMenuWidth, &metrics.iMenuHeight, &metrics.iPaddedBorderWidth})
    *v = ::MulDiv(*v, dpi, system);
  return true;
}

} // namespace plat

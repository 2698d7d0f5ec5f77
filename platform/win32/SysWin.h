#pragma once
// System services: the real Windows version, GDI+ start-up, file existence, path names, Unicode
// upper-casing and DPI.

#include "platform/SysUtils.h"

#include <windows.h>

#include <cstdint>

namespace plat {

struct TOSVersion {
  DWORD Major = 0;
  DWORD Minor = 0;
  DWORD Build = 0;
  // Compares major, then minor.
  bool AtLeast(DWORD major, DWORD minor) const noexcept {
    return Major > major || (Major == major && Minor >= minor);
  }
};

// The version the system really is, from RtlGetVersion: unlike GetVersionEx it is not capped by the
// program's compatibility manifest. Falls back to GetVersionEx where ntdll lacks it.
TOSVersion GetRealOSVersion() noexcept;

// GDI+ for the process. The first token starts GDI+, the last one to go shuts it down; a program holds one
// for its whole run (the application does), and code that draws with GDI+ may hold its own.
class TGdiPlusToken {
public:
  TGdiPlusToken();
  ~TGdiPlusToken();
  TGdiPlusToken(const TGdiPlusToken&) = delete;
  TGdiPlusToken& operator=(const TGdiPlusToken&) = delete;

  static bool Running() noexcept;
};

// COM (apartment-threaded) for the calling thread while the object lives; the thread may already have it
// (each successful start is matched by one stop). The program's entry holds one for the main thread's whole
// run, since the shell calls there need it.
class TComScope {
public:
  TComScope() noexcept;
  ~TComScope();
  TComScope(const TComScope&) = delete;
  TComScope& operator=(const TComScope&) = delete;

  bool Started() const noexcept { return FStarted; }

private:
  bool FStarted;
};

// True for an existing file (not a folder). A symbolic link counts when its target is an existing file.
bool FileExists(const String& fileName);
// True for an existing folder (or a link to one).
bool DirectoryExists(const String& dirName);

// Path parts. Separators are the backslash and the drive colon, as on Windows.
String ExtractFileName(const String& fileName);  // after the last separator
String ExtractFilePath(const String& fileName);  // up to and including the last separator
String ExtractFileDir(const String& fileName);   // the path without its trailing backslash (a root keeps it)
String ExtractFileDrive(const String& fileName); // "C:" or "\\server\share"
// The extension with its dot (".png"); empty when the name has none. A dot in a folder name does not count.
String ExtractFileExt(const String& fileName);
// Replaces (or adds, or with an empty extension removes) the extension.
String ChangeFileExt(const String& fileName, const String& extension);
String IncludeTrailingPathDelimiter(const String& path);
String ExcludeTrailingPathDelimiter(const String& path);

// Case by the full Unicode tables (LCMapStringEx, invariant locale): accented, Greek, Cyrillic and other
// letters change too, not only ASCII, and the result does not depend on the user's language. One character
// maps to one, so the length is kept.
String AnsiUpperCase(const String& text);
String AnsiLowerCase(const String& text);

// A function of a system DLL that older systems lack, or nullptr; the one way the program takes such a
// function. The DLL stays loaded for the life of the process, as system DLLs do.
template <class F> F SystemFunction(const wchar_t* module, const char* name) noexcept {
  HMODULE m = ::GetModuleHandleW(module);
  if (!m) m = ::LoadLibraryW(module);
  return m ? reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(m, name))) : nullptr;
}

// ---- DPI: the one place the program asks the system about scale ----
// The process is per-monitor aware (version 2): every window has the DPI of its monitor, and lengths the
// system gives (frames, captions, icons, fonts) are asked for at that DPI.

// DPI of the system (of the primary monitor when the process is not per-monitor aware), of a window (the
// system's when it has none), and of a monitor.
int SystemDpi() noexcept;
int WindowDpi(HWND wnd) noexcept;
int MonitorDpi(HMONITOR monitor) noexcept;
// GetSystemMetrics at a DPI (scaled from the system DPI's where the system cannot say). The frame and caption
// of a form that draws its own are computed from these in Frame.h.
int SystemMetricForDpi(int index, int dpi) noexcept;
// The fonts and lengths of window frames, menus and tooltips at a DPI (SPI_GETNONCLIENTMETRICS).
bool NonClientMetricsForDpi(NONCLIENTMETRICSW& metrics, int dpi) noexcept;

} // namespace plat

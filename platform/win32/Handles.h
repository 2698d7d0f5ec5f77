#pragma once
// Move-only owners for Win32, GDI and COM handles.
//
// Every handle the platform layer makes is held by one of these from the moment it exists, so that an
// exception between creation and release cannot leak it. The holders are deliberately thin: Get() hands
// the raw handle to the API, Release() gives up ownership, Reset() frees the old one and takes a new one.

#include <windows.h>
#include <unknwn.h>

#include <cstddef>
#include <utility>

namespace plat {

// Traits: `Type` is the raw handle, Invalid() the value meaning "none", Close() frees a valid one.
template <class Traits> class TUniqueHandle {
public:
  using Type = typename Traits::Type;

  TUniqueHandle() noexcept = default;
  explicit TUniqueHandle(Type handle) noexcept : FHandle(handle) {}
  TUniqueHandle(const TUniqueHandle&) = delete;
  TUniqueHandle& operator=(const TUniqueHandle&) = delete;
  TUniqueHandle(TUniqueHandle&& other) noexcept : FHandle(other.Release()) {}
  TUniqueHandle& operator=(TUniqueHandle&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  ~TUniqueHandle() { Reset(); }

  Type Get() const noexcept { return FHandle; }
  bool Valid() const noexcept { return FHandle != Traits::Invalid(); }
  explicit operator bool() const noexcept { return Valid(); }

  [[nodiscard]] Type Release() noexcept { return std::exchange(FHandle, Traits::Invalid()); }
  void Reset(Type handle = Traits::Invalid()) noexcept {
    Type old = std::exchange(FHandle, handle);
    if (old != Traits::Invalid() && old != handle) Traits::Close(old);
  }
  // For out-parameters: frees what is held and returns the address to write a new handle to.
  Type* Put() noexcept {
    Reset();
    return &FHandle;
  }
  void Swap(TUniqueHandle& other) noexcept { std::swap(FHandle, other.FHandle); }

private:
  Type FHandle = Traits::Invalid();
};

namespace handle_traits {

template <class T> struct GdiObject {
  using Type = T;
  static constexpr Type Invalid() noexcept { return nullptr; }
  static void Close(Type h) noexcept { ::DeleteObject(h); }
};
struct MemoryDC {
  using Type = HDC;
  static constexpr Type Invalid() noexcept { return nullptr; }
  static void Close(Type h) noexcept { ::DeleteDC(h); }
};
struct Icon {
  using Type = HICON;
  static constexpr Type Invalid() noexcept { return nullptr; }
  static void Close(Type h) noexcept { ::DestroyIcon(h); }
};
struct Cursor {
  using Type = HCURSOR;
  static constexpr Type Invalid() noexcept { return nullptr; }
  static void Close(Type h) noexcept { ::DestroyCursor(h); }
};
struct Key {
  using Type = HKEY;
  static constexpr Type Invalid() noexcept { return nullptr; }
  static void Close(Type h) noexcept { ::RegCloseKey(h); }
};
// Kernel handles: most APIs return null on failure ...
struct Kernel {
  using Type = HANDLE;
  static constexpr Type Invalid() noexcept { return nullptr; }
  static void Close(Type h) noexcept { ::CloseHandle(h); }
};
// ... but CreateFile and FindFirstFile return INVALID_HANDLE_VALUE.
struct File {
  using Type = HANDLE;
  static Type Invalid() noexcept { return INVALID_HANDLE_VALUE; }
  static void Close(Type h) noexcept { ::CloseHandle(h); }
};
struct Find {
  using Type = HANDLE;
  static Type Invalid() noexcept { return INVALID_HANDLE_VALUE; }
  static void Close(Type h) noexcept { ::FindClose(h); }
};
struct Window {
  using Type = HWND;
  static constexpr Type Invalid() noexcept { return nullptr; }
  static void Close(Type h) noexcept { ::DestroyWindow(h); }
};
struct Menu {
  using Type = HMENU;
  static constexpr Type Invalid() noexcept { return nullptr; }
  static void Close(Type h) noexcept { ::DestroyMenu(h); }
};
struct Module {
  using Type = HMODULE;
  static constexpr Type Invalid() noexcept { return nullptr; }
  static void Close(Type h) noexcept { ::FreeLibrary(h); }
};
struct EnhMetaFile {
  using Type = HENHMETAFILE;
  static constexpr Type Invalid() noexcept { return nullptr; }
  static void Close(Type h) noexcept { ::DeleteEnhMetaFile(h); }
};
struct Global {
  using Type = HGLOBAL;
  static constexpr Type Invalid() noexcept { return nullptr; }
  static void Close(Type h) noexcept { ::GlobalFree(h); }
};

} // namespace handle_traits

using THBitmap = TUniqueHandle<handle_traits::GdiObject<HBITMAP>>;
using THFont = TUniqueHandle<handle_traits::GdiObject<HFONT>>;
using THPen = TUniqueHandle<handle_traits::GdiObject<HPEN>>;
using THBrush = TUniqueHandle<handle_traits::GdiObject<HBRUSH>>;
using THRgn = TUniqueHandle<handle_traits::GdiObject<HRGN>>;
using THPalette = TUniqueHandle<handle_traits::GdiObject<HPALETTE>>;
using THMemoryDC = TUniqueHandle<handle_traits::MemoryDC>; // from CreateCompatibleDC / CreateDC
using THIcon = TUniqueHandle<handle_traits::Icon>;
using THCursor = TUniqueHandle<handle_traits::Cursor>; // only cursors made by CreateCursor & co.
using THKey = TUniqueHandle<handle_traits::Key>;
using THandle = TUniqueHandle<handle_traits::Kernel>;
using THFile = TUniqueHandle<handle_traits::File>;
using THFind = TUniqueHandle<handle_traits::Find>;
using THWnd = TUniqueHandle<handle_traits::Window>;
using THMenu = TUniqueHandle<handle_traits::Menu>;
using THModule = TUniqueHandle<handle_traits::Module>; // from LoadLibrary, not GetModuleHandle
using THEnhMetaFile = TUniqueHandle<handle_traits::EnhMetaFile>;
using THGlobal = TUniqueHandle<handle_traits::Global>;

// A DC borrowed from a window (GetDC / GetWindowDC) goes back with ReleaseDC, which needs the window too.
class TWindowDC {
public:
  TWindowDC() noexcept = default;
  explicit TWindowDC(HWND wnd) noexcept : FWnd(wnd), FDC(::GetDC(wnd)) {}
  TWindowDC(HWND wnd, HDC dc) noexcept : FWnd(wnd), FDC(dc) {}
  TWindowDC(const TWindowDC&) = delete;
  TWindowDC& operator=(const TWindowDC&) = delete;
  TWindowDC(TWindowDC&& other) noexcept
      : FWnd(std::exchange(other.FWnd, nullptr)), FDC(std::exchange(other.FDC, nullptr)) {}
  TWindowDC& operator=(TWindowDC&& other) noexcept {
    if (this != &other) {
      Reset();
      FWnd = std::exchange(other.FWnd, nullptr);
      FDC = std::exchange(other.FDC, nullptr);
    }
    return *this;
  }
  ~TWindowDC() { Reset(); }

  HDC Get() const noexcept { return FDC; }
  explicit operator bool() const noexcept { return FDC != nullptr; }
  void Reset() noexcept {
    if (FDC) ::ReleaseDC(FWnd, FDC);
    FDC = nullptr;
    FWnd = nullptr;
  }

private:
  HWND FWnd = nullptr;
  HDC FDC = nullptr;
};

// BeginPaint / EndPaint for one WM_PAINT.
class TPaintDC {
public:
  explicit TPaintDC(HWND wnd) noexcept : FWnd(wnd) { FDC = ::BeginPaint(wnd, &FPaint); }
  TPaintDC(const TPaintDC&) = delete;
  TPaintDC& operator=(const TPaintDC&) = delete;
  ~TPaintDC() { ::EndPaint(FWnd, &FPaint); }

  HDC Get() const noexcept { return FDC; }
  const PAINTSTRUCT& Info() const noexcept { return FPaint; }

private:
  HWND FWnd;
  HDC FDC = nullptr;
  PAINTSTRUCT FPaint{};
};

// Selects a GDI object into a DC for one scope and puts the previous one back.
class TSelectObject {
public:
  TSelectObject(HDC dc, HGDIOBJ obj) noexcept : FDC(dc), FOld(::SelectObject(dc, obj)) {}
  TSelectObject(const TSelectObject&) = delete;
  TSelectObject& operator=(const TSelectObject&) = delete;
  ~TSelectObject() {
    // HGDI_ERROR spelt out: the header's macro converts 0xFFFFFFFF to a signed long on the way.
    if (FOld && FOld != reinterpret_cast<HGDIOBJ>(static_cast<LONG_PTR>(-1))) ::SelectObject(FDC, FOld);
  }

private:
  HDC FDC;
  HGDIOBJ FOld;
};

// SaveDC / RestoreDC for one scope: clip region, mapping, selected objects and colours come back.
class TSaveDC {
public:
  explicit TSaveDC(HDC dc) noexcept : FDC(dc), FState(::SaveDC(dc)) {}
  TSaveDC(const TSaveDC&) = delete;
  TSaveDC& operator=(const TSaveDC&) = delete;
  ~TSaveDC() {
    if (FState) ::RestoreDC(FDC, FState);
  }

private:
  HDC FDC;
  int FState;
};

// A COM interface pointer that holds one reference.
template <class T> class TComPtr {
public:
  TComPtr() noexcept = default;
  TComPtr(std::nullptr_t) noexcept {}
  // Takes over a reference the caller already owns (as returned by a Create... call).
  static TComPtr Attach(T* p) noexcept {
    TComPtr r;
    r.FPtr = p;
    return r;
  }
  TComPtr(const TComPtr& other) noexcept : FPtr(other.FPtr) {
    if (FPtr) FPtr->AddRef();
  }
  TComPtr(TComPtr&& other) noexcept : FPtr(std::exchange(other.FPtr, nullptr)) {}
  TComPtr& operator=(const TComPtr& other) noexcept {
    TComPtr(other).Swap(*this);
    return *this;
  }
  TComPtr& operator=(TComPtr&& other) noexcept {
    TComPtr(std::move(other)).Swap(*this);
    return *this;
  }
  ~TComPtr() { Reset(); }

  T* Get() const noexcept { return FPtr; }
  T* operator->() const noexcept { return FPtr; }
  explicit operator bool() const noexcept { return FPtr != nullptr; }
  void Reset() noexcept {
    if (T* p = std::exchange(FPtr, nullptr)) p->Release();
  }
  [[nodiscard]] T* Detach() noexcept { return std::exchange(FPtr, nullptr); }
  // For out-parameters of factory calls.
  T** Put() noexcept {
    Reset();
    return &FPtr;
  }
  void** PutVoid() noexcept { return reinterpret_cast<void**>(Put()); }
  void Swap(TComPtr& other) noexcept { std::swap(FPtr, other.FPtr); }

  template <class U> HRESULT As(TComPtr<U>& out) const noexcept {
    if (!FPtr) return E_POINTER;
    return FPtr->QueryInterface(__uuidof(U), out.PutVoid());
  }

private:
  T* FPtr = nullptr;
};

} // namespace plat

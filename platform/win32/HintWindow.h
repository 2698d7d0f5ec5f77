#pragma once
// Hint windows: the small top-level window a hint shows in, and the class the next one is made from.

#include "platform/win32/Controls.h"
#include "platform/win32/ExtCtrls.h"

#include <atomic>
#include <exception>
#include <memory>
#include <typeinfo>
#include <vector>

namespace plat {

// ---- Hints ---------------------------------------------------------------------------------------------

// A small top-level window that shows a hint. Derived classes change its looks through CreateParams,
// Paint, NCPaint and CalcHintRect.
class THintWindow : public TCustomControl {
public:
  explicit THintWindow(TComponent* AOwner);
  // The window's size for a text at most MaxWidth wide (origin 0, 0).
  virtual TRect CalcHintRect(int MaxWidth, const String& AHint, void* AData);
  // Shows the hint at a rectangle in screen coordinates, without taking the activation.
  virtual void ActivateHint(const TRect& ARect, const String& AHint);
  // Hides the window and lets its handle go.
  void ReleaseHandle();

protected:
  void CreateParams(TCreateParams& Params) override;
  void Paint() override;
  // Paints the non-client area (the border); the base draws a one-pixel frame.
  virtual void NCPaint(HDC DC);
  void WndProc(TMessage& Message) override;
};

// A class reference for hint windows: which class the application makes its hint window from.
class THintWindowClass {
public:
  template <class T> static THintWindowClass Of() {
    static_assert(std::is_base_of_v<THintWindow, T>, "a hint window class derives from THintWindow");
    return THintWindowClass(&Make<T>, typeid(T));
  }
  std::unique_ptr<THintWindow> Create(TComponent* AOwner) const { return FMake(AOwner); }
  // Whether Window is exactly of this class (not of a class derived from it).
  bool IsClassOf(const THintWindow& Window) const { return typeid(Window) == *FType; }
  const std::type_info& Type() const { return *FType; }
  bool operator==(const THintWindowClass& Other) const { return *FType == *Other.FType; }

private:
  using TMake = std::unique_ptr<THintWindow> (*)(TComponent*);
  THintWindowClass(TMake make, const std::type_info& type) : FMake(make), FType(&type) {}
  template <class T> static std::unique_ptr<THintWindow> Make(TComponent* AOwner) {
    return std::make_unique<T>(AOwner);
  }
  TMake FMake;
  const std::type_info* FType;
};

// The class the next hint window is made from; a hint window of another class is replaced when the next
// hint shows.
extern THintWindowClass HintWindowClass;

} // namespace plat

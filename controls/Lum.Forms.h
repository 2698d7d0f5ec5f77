#pragma once
// FXForm, the themed top-level window every window of the program derives from.
//
// It takes its colours and font from the theme manager and follows every theme change with a short fade
// of its background and of its title bar. On Windows 6.0 and later it draws its own title bar (icon,
// caption, minimise / maximise / close as its border icons allow) in the theme's colours: the window has
// no system frame at all, the strip drags the window like a caption, a right click on it and Alt+Space
// open the system menu, and the caption and buttons dim while the window is inactive. It also offers a
// slight translucency (MicaEffect), a dimming overlay over the client area (SmokeEffect) that fades out,
// full-screen switching and a window-update lock, and tells its child controls when it moved or was
// resized (WM_WINDOW_MOVE, WM_WINDOW_RESIZE).
//
// Construction: FXForm(Owner) is a form without a design and is ready at once. A form built from its
// design passes FromDesign and builds its controls inside a plat::TLoadScope of itself; the form
// initialises itself when the scope finishes (Loaded), so the colour sets exist while the design's values
// go in and the title bar panel of the design, if it has one, is found.

#include "animation/Lum.Animations.h"
#include "platform/win32/Forms.h"
#include "theme/FXControl.h"
#include "theme/Lum.Colors.h"
#include "theme/Lum.ThemeManager.h"

#include <functional>
#include <memory>

namespace lum {

#ifndef WM_DWMCOLORIZATIONCOLORCHANGED
inline constexpr unsigned WM_DWMCOLORIZATIONCOLORCHANGED = 0x0320;
#endif

using FXThemeChange =
    std::function<void(plat::TObject* Sender, FXThemeType ThemeChange, bool DarkTheme, TColor Accent)>;
using FXFormProcedure = std::function<void(plat::TObject* Sender)>;

// The hint window classes a themed form selects for the light and for the dark mode. The tooltips live
// in a layer above the forms, so the program names them here once at start; until then the platform's
// own hint window stays in use.
void SetThemedHintWindowClasses(const plat::THintWindowClass& Light, const plat::THintWindowClass& Dark);

class FXForm : public plat::TForm, public FXControl {
public:
  // A form without a design: initialised at once.
  explicit FXForm(plat::TComponent* AOwner);
  // A form built from its design in the derived constructor, inside a plat::TLoadScope of itself: it
  // initialises itself when the scope finishes.
  struct TFromDesign {};
  FXForm(plat::TComponent* AOwner, TFromDesign);
  ~FXForm() override;

  // Font from the theme, translucency, the dimming overlay, the title bar, the first theme update.
  void InitForm();

  // FXControl.
  bool IsContainer() override { return true; }
  void UpdateTheme(bool UpdateChildren) override;
  TColor Background() override { return FDrawColors->BackGround(); }

  bool IsResizable() const;
  // The height of the last title bar panel among the child controls; 0 without one.
  int GetTitlebarHeight() const;

  bool MicaEffect() const noexcept { return FMicaEffect; }
  void SetMicaEffect(bool Value);
  bool SmokeEffect() const noexcept { return FSmokeEffect; }
  void SetSmokeEffect(bool Value);
  bool FullScreen() const noexcept { return FFullScreen; }
  void SetFullScreen(bool Value);
  bool WindowUpdateLocked() const noexcept { return FWindowUpdateLock; }
  void SetWindowUpdateLocked(bool Value);
  bool AllowThemeChangeAnimation() const noexcept { return FAllowThemeChangeAnim; }
  void SetAllowThemeChangeAnimation(bool Value) { FAllowThemeChangeAnim = Value; }

  // Used instead of the theme's colours while its Enabled is on.
  FXColorSets& CustomColors() noexcept { return *FCustomColors; }
  FXColorSets* GetCustomColors() const noexcept { return FCustomColors.get(); }
  void SetCustomColors(FXColorSets* Value);
  // The colours the form draws with.
  const FXColorSet& DrawColors() const noexcept { return *FDrawColors; }
  // The background the last update headed for (the last fade's target).
  TColor DestColor() const noexcept { return FDestColor; }
  // The background the window shows now: during a theme fade the blend from the previous background
  // towards DestColor that the fade's current frame shows, else the form's colour.
  TColor FadeColor() const noexcept { return FFadeColor; }
  bool TitlebarEnabled() const noexcept { return FEnableTitlebar; }
  plat::TTitleBarPanel* TitleBarPanel() const noexcept { return TTlCtrl; }
  // The dimming overlay (hidden until SmokeEffect) and its last fade-out.
  plat::TForm* SmokeForm() const noexcept { return Smoke; }
  TIntAni* SmokeFade() const noexcept { return SmokeAnimation.get(); }

  // Opens the system menu at a point of the screen (as a right click on the title bar and Alt+Space do).
  void ShowSystemMenu(plat::TPoint ScreenPoint);

  // Steps of theme fades applied to any form since the program started (for the tests of fades that
  // outlive their form).
  static int ThemeFadeStepsApplied() noexcept;

  FXThemeChange OnThemeChange;
  FXFormProcedure OnMove;

  const plat::TPropertyTable* PublishedProperties() const override;
  static const plat::TPropertyTable& ClassProperties();

  void WndProc(plat::TMessage& Message) override;
  void ChangeScale(int M, int D) override;

  void Loaded() override;

protected:
  void CreateWnd() override;
  void DoShow() override;
  // Passes a message numbered Number (WParam 0, LParam this form) to the direct child controls.
  void BroadcastToChildren(unsigned Number);

private:
  void CreateSmokeForm();
  void FinishTitlebar();
  void ApplyColor(TColor Color);

  std::unique_ptr<FXColorSets> FCustomColors;
  std::unique_ptr<FXColorSet> FDrawColors;
  bool FWindowUpdateLock = false;
  bool FFullScreen = false;
  plat::TRect FRestoredPosition;
  plat::TFormBorderStyle FRestoredBorder = plat::TFormBorderStyle::bsSizeable;
  bool FMicaEffect = false;
  bool FSmokeEffect = false;
  bool FAllowThemeChangeAnim = false;
  TColor FDestColor = 0;
  TColor FFadeColor = 0;
  // Counts the theme fades begun: a fade that a later one replaced leaves the frames alone.
  unsigned FFadeGeneration = 0;
  bool FTitlebarInitialized = false;
  bool FEnableTitlebar = false;
  plat::TTitleBarPanel* TTlCtrl = nullptr;
  plat::TForm* Smoke = nullptr;
  std::unique_ptr<TIntAni> SmokeAnimation;
  bool FInitialized = false;
};

} // namespace lum

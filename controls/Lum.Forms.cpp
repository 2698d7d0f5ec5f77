#include "controls/Lum.Forms.h"
#include "platform/ScopeExit.h"
#include "platform/win32/SysWin.h"

#include "graphics/Lum.ColorFunctions.h"
#include "theme/Lum.SystemLook.h"
#include "theme/Lum.Utilities.h"

#include <windows.h>
#include <windowsx.h>

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <optional>

namespace lum {

using plat::TFormBorderStyle;
using plat::TMessage;
using plat::TPoint;
using plat::TRect;

namespace {

// Window alpha of the translucent form, of the overlay, and the theme fade's blend range.
constexpr std::uint8_t MicaAlpha = 251;
constexpr std::uint8_t SmokeAlpha = 150;
constexpr int FadeStartBlend = 25;
constexpr int FadeDeltaBlend = 100;
constexpr std::uint32_t FadeDuration = 200;
constexpr std::uint8_t FadeSteps = 6;
constexpr std::uint32_t SmokeFadeDuration = 100;
// Windows 6.0 brought the composited frame that a custom title bar draws over.
constexpr float TitlebarVersion = 6.0f;

std::atomic<int> FadeStepsApplied{0};

std::optional<plat::THintWindowClass>& LightHintClass() {
  static std::optional<plat::THintWindowClass> Class;
  return Class;
}
std::optional<plat::THintWindowClass>& DarkHintClass() {
  static std::optional<plat::THintWindowClass> Class;
  return Class;
}

} // namespace

void SetThemedHintWindowClasses(const plat::THintWindowClass& Light, const plat::THintWindowClass& Dark) {
  LightHintClass() = Light;
  DarkHintClass() = Dark;
}

int FXForm::ThemeFadeStepsApplied() noexcept {
  return FadeStepsApplied.load();
}

// ---- Construction ----------------------------------------------------------------------------------

FXForm::FXForm(plat::TComponent* AOwner, TFromDesign) : plat::TForm(AOwner) {
  // Both sets exist before the design is read, so its CustomColors values stream into them quietly.
  FCustomColors = std::make_unique<FXColorSets>(this, false);
  FDrawColors = std::make_unique<FXColorSet>(*ThemeManager->SystemColorSet, ThemeManager->DarkTheme());
}

FXForm::FXForm(plat::TComponent* AOwner) : FXForm(AOwner, TFromDesign{}) {
  InitForm();
}

FXForm::~FXForm() {
  // Fades tied to this form end at once instead of acting on it while it goes; the overlay's fade is then
  // released without waiting for its steps.
  Destroying();
  SmokeAnimation.reset();
}

void FXForm::Loaded() {
  plat::TForm::Loaded();
  if (!FInitialized) InitForm();
}

void FXForm::InitForm() {
  FInitialized = true;
  Font().SetName(ThemeManager->FormFont());
  Font().SetHeight(ThemeManager->FormFontHeight());
  SetMicaEffect(true);
  CreateSmokeForm();
  FAllowThemeChangeAnim = true;
  FTitlebarInitialized = false;
  FEnableTitlebar = WindowsVersion() >= TitlebarVersion;
  if (!FEnableTitlebar) {
    FTitlebarInitialized = true;
  } else {
    TTlCtrl = nullptr;
    for (int I = 0; I < ControlCount() && !TTlCtrl; ++I)
      TTlCtrl = dynamic_cast<plat::TTitleBarPanel*>(Controls(I));
    if (!TTlCtrl) {
      TTlCtrl = new plat::TTitleBarPanel(this);
      TTlCtrl->SetParent(this);
    }
    auto& Bar = CustomTitleBar();
    // The whole window is client area: no system frame or caption is drawn, the title bar panel paints
    // the strip.
    Bar.SetFrameKind(plat::TFrameKind::None);
    if (!Bar.Control()) {
      // The bar keeps the panel's own height rather than the system caption's.
      Bar.SetSystemHeight(false);
      Bar.SetHeight(TTlCtrl->Height());
      Bar.SetControl(TTlCtrl);
    }
  }
  UpdateTheme(true);
}

void FXForm::CreateSmokeForm() {
  Smoke = new plat::TForm(nullptr);
  Smoke->SetPosition(plat::TPosition::poDesigned);
  Smoke->SetWindowState(plat::TWindowState::wsMaximized);
  Smoke->SetParent(this);
  Smoke->SetBorderStyle(TFormBorderStyle::bsNone);
  Smoke->SetCaption(L"");
  Smoke->SetBorderIcons(0);
  Smoke->OnCloseQuery = [this](plat::TObject*, bool& CanClose) { CanClose = !FSmokeEffect; };
  Smoke->SetAlphaBlend(true);
  Smoke->SetAlphaBlendValue(SmokeAlpha);
  Smoke->SetColor(plat::clBlack);
}

void FXForm::CreateWnd() {
  // The platform rescales the client area it finds once the window exists; on a monitor above 96 DPI the
  // system's frame has grown by then and taken its share of the designed client area. The designed size,
  // known before the window, is the one to scale.
  const TRect Designed = ClientRect();
  const int DesignDpi = PixelsPerInch();
  plat::TForm::CreateWnd();
  if (!Parent() && Scaled() && PixelsPerInch() != DesignDpi)
    SetClientSize(plat::ScaleValue(Designed.Width(), PixelsPerInch(), DesignDpi),
                  plat::ScaleValue(Designed.Height(), PixelsPerInch(), DesignDpi));
}

void FXForm::DoShow() {
  plat::TForm::DoShow();
  if (!FTitlebarInitialized) FinishTitlebar();
}

void FXForm::FinishTitlebar() {
  // The content keeps the designed client size: the window grows by the strip the title bar takes.
  const TRect Client = ClientRect();
  auto& Bar = CustomTitleBar();
  Bar.SetSystemButtons(false);
  Bar.SetSystemColors(false);
  Bar.SetSystemHeight(false);
  Bar.SetHeight(TTlCtrl->Height());
  Bar.SetControl(TTlCtrl);
  Bar.SetEnabled(true);
  SetClientSize(Client.Width(), Client.Height() + Bar.Height());
  FTitlebarInitialized = true;
  UpdateTheme(false);
}

// ---- Theme -----------------------------------------------------------------------------------------

void FXForm::ApplyColor(TColor Color) {
  SetColor(Color);
  // High contrast: an opaque window (no see-through glass), put back as it was when the scheme goes.
  if (ThemeManager->HighContrast())
    SetAlphaBlend(false);
  else if (FMicaEffect && !AlphaBlend())
    SetMicaEffect(true);
  if (!FEnableTitlebar) return;
  ApplyTitleBarColors(*this, Color, FDrawColors->ForeGround());
  auto& Bar = CustomTitleBar();
  if (TTlCtrl) TTlCtrl->SetRedCloseButton(!ThemeManager->HighContrast());
  if (ThemeManager->HighContrast()) {
    // The scheme's own pairs: highlighted buttons, gray text while inactive.
    const THighContrastColors& S = ThemeManager->HighContrastColors();
    for (const auto& [Which, Value] :
         {std::pair{plat::TTitleBar::ButtonHoverBackgroundColor, S.Highlight},
          std::pair{plat::TTitleBar::ButtonPressedBackgroundColor, S.Highlight},
          std::pair{plat::TTitleBar::ButtonHoverForegroundColor, S.HighlightText},
          std::pair{plat::TTitleBar::ButtonPressedForegroundColor, S.HighlightText},
          std::pair{plat::TTitleBar::InactiveForegroundColor, S.GrayText},
          std::pair{plat::TTitleBar::ButtonInactiveForegroundColor, S.GrayText}})
      Bar.SetColor(Which, Value);
  }
}

void FXForm::UpdateTheme(bool UpdateChildren) {
  HandleNeeded();
  if (FCustomColors->Enabled()) {
    FDrawColors->SetBackGround(ExtractColor(*FCustomColors, FXColorKind::Background));
    FDrawColors->SetForeGround(ExtractColor(*FCustomColors, FXColorKind::Foreground));
  } else {
    FDrawColors->SetBackGround(ThemeManager->SystemColor->BackGround());
    FDrawColors->SetForeGround(ThemeManager->SystemColor->ForeGround());
  }

  const TColor PrevColor = FDestColor;
  const FXThemeType Change =
      PrevColor != FDrawColors->BackGround() ? FXThemeType::AppTheme : FXThemeType::Redraw;
  FDestColor = FDrawColors->BackGround();
  const unsigned Generation = ++FFadeGeneration;

  // A visible window fades as a whole: the frame on screen now is kept, everything (background, title bar,
  // panels, labels) takes its new colours at once off screen, and each of the fade's steps shows one whole
  // frame blended from the kept one towards the new, the k-th of the six steps k/6 of the way. The last
  // step shows the new frame exactly. Until the first step the window shows the kept frame unchanged.
  // Not when the user turned the client area's animations off: then the colours change in one step.
  const bool Fades = Visible() && FAllowThemeChangeAnim && HandleAllocated() && ClientAreaAnimation();
  bool Locked = false;
  plat::TScopeExit unlock([this, &Locked]() noexcept {
    if (Locked) UnlockDrawing();
  });
  if (Fades) {
    const TColor ShownColor = FFadeColor;
    BeginFrameFade();
    auto StepsTaken = std::make_shared<int>(0);
    auto* Fade = new TIntAni(
        true, TAniKind::akIn, TAniFunctionKind::afkLinear, FadeStartBlend, FadeDeltaBlend,
        [this, Generation, ShownColor, StepsTaken](int) {
          ++FadeStepsApplied;
          if (Generation != FFadeGeneration) return;
          *StepsTaken = std::min(*StepsTaken + 1, int(FadeSteps));
          const int Amount = 255 * *StepsTaken / FadeSteps;
          FFadeColor = BlendColors(ShownColor, FDestColor, Amount);
          SetFrameFadeAmount(Amount);
        },
        [this, Generation] {
          if (Generation != FFadeGeneration) return;
          FFadeColor = FDestColor;
          EndFrameFade();
        });
    Fade->SetSyncTarget(this);
    Fade->SetDuration(FadeDuration);
    Fade->SetStep(FadeSteps);
    ApplyColor(FDestColor);
    Fade->Start();
  } else {
    // Hidden (or without animation): the colours change at once, the window's drawing held meanwhile.
    LockDrawing();
    Locked = true;
    EndFrameFade();
    ApplyColor(FDestColor);
    FFadeColor = FDestColor;
  }

  if (LightHintClass() && DarkHintClass()) {
    // A hint on screen keeps its colours; the next one is made in the new mode.
    plat::HintWindowClass = ThemeManager->DarkTheme() ? *DarkHintClass() : *LightHintClass();
  }

  Font().SetColor(FDrawColors->ForeGround());

  if (OnThemeChange) OnThemeChange(this, Change, ThemeManager->DarkTheme(), ThemeManager->AccentColor());

  if (IsContainer() && UpdateChildren)
    for (int I = 0; I < ComponentCount(); ++I)
      if (auto* Themed = plat::Supports<FXControl>(Components(I))) Themed->UpdateTheme(UpdateChildren);
}

void FXForm::SetCustomColors(FXColorSets* Value) {
  if (Value) FCustomColors->Assign(*Value);
}

// ---- Effects ---------------------------------------------------------------------------------------

void FXForm::SetMicaEffect(bool Value) {
  FMicaEffect = Value;
  if (Value) {
    SetAlphaBlend(true);
    SetAlphaBlendValue(MicaAlpha);
  } else {
    SetAlphaBlend(false);
  }
}

void FXForm::SetSmokeEffect(bool Value) {
  FSmokeEffect = Value;
  if (SmokeAnimation && SmokeAnimation->Running()) {
    SmokeAnimation->Terminate();
    SmokeAnimation->WaitFor();
  }
  if (Value) {
    Smoke->SetVisible(true);
    Smoke->SetAlphaBlendValue(SmokeAlpha);
    return;
  }
  if (!ClientAreaAnimation()) {
    Smoke->SetVisible(false);
    return;
  }
  SmokeAnimation.reset();
  const int Start = Smoke->AlphaBlendValue();
  SmokeAnimation = std::make_unique<TIntAni>(
      true, TAniKind::akIn, TAniFunctionKind::afkLinear, Start, -Start,
      [this](int V) { Smoke->SetAlphaBlendValue(static_cast<std::uint8_t>(std::clamp(V, 0, 255))); },
      [this] { Smoke->SetVisible(false); });
  SmokeAnimation->SetDuration(SmokeFadeDuration);
  SmokeAnimation->SetFreeOnTerminate(false);
  SmokeAnimation->SetSyncTarget(this);
  SmokeAnimation->Start();
}

void FXForm::SetFullScreen(bool Value) {
  if (Value == FFullScreen) return;
  FFullScreen = Value;
  if (Value) {
    FRestoredPosition = BoundsRect();
    FRestoredBorder = BorderStyle();
    CustomTitleBar().SetEnabled(false);
    SetBorderStyle(TFormBorderStyle::bsNone);
    SetBoundsRect(Monitor().BoundsRect);
  } else {
    if (FEnableTitlebar && FTitlebarInitialized) CustomTitleBar().SetEnabled(true);
    SetBorderStyle(FRestoredBorder);
    SetBoundsRect(FRestoredPosition);
  }
}

void FXForm::SetWindowUpdateLocked(bool Value) {
  if (Value == FWindowUpdateLock) return;
  FWindowUpdateLock = Value;
  if (Value)
    LockDrawing();
  else
    UnlockDrawing();
}

// ---- Queries ---------------------------------------------------------------------------------------

bool FXForm::IsResizable() const {
  return BorderStyle() == TFormBorderStyle::bsSizeable || BorderStyle() == TFormBorderStyle::bsSizeToolWin;
}

int FXForm::GetTitlebarHeight() const {
  int Height = 0;
  for (int I = 0; I < ControlCount(); ++I)
    if (auto* Panel = dynamic_cast<plat::TTitleBarPanel*>(Controls(I))) Height = Panel->Height();
  return Height;
}

// ---- Messages --------------------------------------------------------------------------------------

void FXForm::BroadcastToChildren(unsigned Number) {
  TMessage M;
  M.Msg = Number;
  M.WParam = 0;
  M.LParam = reinterpret_cast<LPARAM>(this);
  M.Result = 0;
  Broadcast(M);
}

void FXForm::ShowSystemMenu(TPoint ScreenPoint) {
  HWND Wnd = Handle();
  HMENU Menu = ::GetSystemMenu(Wnd, FALSE);
  if (!Menu) return;
  const bool Zoomed = ::IsZoomed(Wnd), Iconic = ::IsIconic(Wnd);
  auto Enable = [Menu](UINT Command, bool On) {
    ::EnableMenuItem(Menu, Command, UINT(MF_BYCOMMAND | (On ? MF_ENABLED : MF_GRAYED)));
  };
  Enable(SC_RESTORE, Zoomed || Iconic);
  Enable(SC_MOVE, !Zoomed && !Iconic);
  Enable(SC_SIZE, IsResizable() && !Zoomed && !Iconic);
  Enable(SC_MINIMIZE, (BorderIcons() & plat::biMinimize) && !Iconic);
  Enable(SC_MAXIMIZE, (BorderIcons() & plat::biMaximize) && !Zoomed);
  Enable(SC_CLOSE, true);
  ::SetMenuDefaultItem(Menu, SC_CLOSE, FALSE);
  const UINT Command = static_cast<UINT>(
      ::TrackPopupMenu(Menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, ScreenPoint.X, ScreenPoint.Y, 0, Wnd, nullptr));
  if (Command) ::PostMessageW(Wnd, WM_SYSCOMMAND, Command, 0);
}

void FXForm::ChangeScale(int M, int D) {
  plat::TForm::ChangeScale(M, D);
  auto& Bar = CustomTitleBar();
  if (Bar.Control() && !Bar.SystemHeight()) Bar.SetHeight(Bar.Control()->Height());
}

void FXForm::WndProc(TMessage& M) {
  const bool OwnTitlebar = CustomTitleBar().Enabled() && BorderStyle() != TFormBorderStyle::bsNone;
  switch (M.Msg) {
  case WM_NCRBUTTONDOWN:
    // The system's own handling waits for the release and asks its own hit test, which sees client area
    // here (the whole window is client): the menu would never show. The release below shows it.
    if (OwnTitlebar && (M.WParam == HTCAPTION || M.WParam == HTSYSMENU)) {
      M.Result = 0;
      return;
    }
    break;
  case WM_NCRBUTTONUP:
    if (OwnTitlebar && (M.WParam == HTCAPTION || M.WParam == HTSYSMENU)) {
      ShowSystemMenu(TPoint(GET_X_LPARAM(M.LParam), GET_Y_LPARAM(M.LParam)));
      M.Result = 0;
      return;
    }
    break;
  case WM_NCLBUTTONDOWN:
    // A click on the icon opens the window menu below it, a double click closes the window.
    if (OwnTitlebar && M.WParam == HTSYSMENU) {
      ShowSystemMenu(ClientToScreen(TPoint(0, CustomTitleBar().Height())));
      M.Result = 0;
      return;
    }
    break;
  case WM_NCLBUTTONDBLCLK:
    if (OwnTitlebar && M.WParam == HTSYSMENU) {
      ::PostMessageW(Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
      M.Result = 0;
      return;
    }
    break;
  case WM_SYSCOMMAND:
    if (OwnTitlebar && (M.WParam & 0xFFF0) == SC_KEYMENU && M.LParam == VK_SPACE) {
      // Alt+Space: the menu opens below the icon, where the system would put it.
      ShowSystemMenu(ClientToScreen(TPoint(0, CustomTitleBar().Height())));
      M.Result = 0;
      return;
    }
    break;
  case WM_GETMINMAXINFO:
    if (FSmokeEffect) {
      auto* Info = reinterpret_cast<MINMAXINFO*>(M.LParam);
      Info->ptMinTrackSize = POINT{Width(), Height()};
      Info->ptMaxTrackSize = POINT{Width(), Height()};
      M.Result = 0;
      return;
    }
    break;
  case WM_ACTIVATE:
    plat::TForm::WndProc(M);
    if (Smoke && Smoke->Visible() && Smoke->HandleAllocated()) ::SetFocus(Smoke->Handle());
    return;
  case WM_DWMCOLORIZATIONCOLORCHANGED:
    ThemeManager->MeasuredUpdateSettings();
    UpdateTheme(true);
    M.Result = 0;
    return;
  case WM_SETTINGCHANGE:
    // The system's light/dark switch and accent are "ImmersiveColorSet" settings.
    if (M.LParam != 0 && std::wcscmp(reinterpret_cast<const wchar_t*>(M.LParam), L"ImmersiveColorSet") == 0)
      ThemeManager->SystemSettingsChanged();
    if (M.WParam == SPI_SETHIGHCONTRAST) ThemeManager->SystemLookChanged();
    break;
  case WM_SYSCOLORCHANGE:
    // A high-contrast scheme switched on or off, or its colours changed.
    ThemeManager->SystemLookChanged();
    break;
  case WM_MOVE:
    plat::TForm::WndProc(M);
    if (OnMove) OnMove(this);
    BroadcastToChildren(WM_WINDOW_MOVE);
    return;
  case WM_SIZE:
    plat::TForm::WndProc(M);
    BroadcastToChildren(WM_WINDOW_RESIZE);
    return;
  default:
    break;
  }
  plat::TForm::WndProc(M);
}

// ---- Published properties --------------------------------------------------------------------------

const plat::TPropertyTable& FXForm::ClassProperties() {
  using plat::TProp;
  static const plat::TPropertyTable Table(
      nullptr,
      {
          TProp::Boolean(L"MicaEffect", &FXForm::MicaEffect, &FXForm::SetMicaEffect),
          TProp::Boolean(L"SmokeEffect", &FXForm::SmokeEffect, &FXForm::SetSmokeEffect),
          TProp::Object(L"CustomColors", &FXForm::GetCustomColors, &FXForm::SetCustomColors),
          TProp::Boolean(L"AllowThemeChangeAnimation", &FXForm::AllowThemeChangeAnimation,
                         &FXForm::SetAllowThemeChangeAnimation),
          TProp::Boolean(L"FullScreen", &FXForm::FullScreen, &FXForm::SetFullScreen, false),
          TProp::Boolean(L"WindowUpdateLocked", &FXForm::WindowUpdateLocked, &FXForm::SetWindowUpdateLocked),
          TProp::Event(L"OnMove", &FXForm::OnMove, &FXForm::OnMove),
          TProp::Event(L"OnThemeChange", &FXForm::OnThemeChange, &FXForm::OnThemeChange),
      });
  return Table;
}

const plat::TPropertyTable* FXForm::PublishedProperties() const {
  return &ClassProperties();
}

} // namespace lum

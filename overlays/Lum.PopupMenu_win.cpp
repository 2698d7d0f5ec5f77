// The windows of the popup menu: a borderless, always-on-top form per component, made on its first
// opening and shown again afterwards, whose face is a blur material (the blurred screen behind it, tinted)
// over which the menu paints its rows.

#include "overlays/Lum.PopupMenu.h"

#include "animation/Lum.Animations.h"
#include "graphics/Lum.BlurMaterial.h"
#include "graphics/Lum.ColorFunctions.h"
#include "graphics/Lum.Graphics.h"
#include "graphics/Lum.VarHelpers.h"
#include "platform/ScopeExit.h"
#include "platform/win32/Accessible.h"
#include "platform/win32/Forms.h"
#include "theme/Lum.SystemLook.h"
#include "theme/Lum.ThemeManager.h"

#include <windows.h>
#include <windowsx.h>
#include <oleacc.h>

#include <gdiplus.h>

#include <algorithm>
#include <cmath>

namespace lum {

using namespace plat;

class TPopupWindow : public TForm {
public:
  explicit TPopupWindow(FXPopupComponent& Menu);
  ~TPopupWindow() override;

  FXBlurMaterial* Glass = nullptr;
  // The item a click or key chose, run once the input message that chose it has returned (RunItemMessage):
  // its handler may free the menu, and with it this window and the glass that took the click.
  TComponentRef PendingItem;
  // The last placement grows the window upwards, its bottom edge staying at GrowTo.
  bool Upwards = false;
  int GrowTo = 0;
  // The window that was active when the menu opened; it gets the activation back when the menu closes.
  HWND ActiveBefore = nullptr;
  // A top menu holds the application's hints while it is open (given back when it closes or goes).
  bool HoldsHints = false;
  void HoldHints(bool Hold) {
    if (Hold == HoldsHints || !Application) return;
    HoldsHints = Hold;
    Application->HoldHints(Hold);
  }
  std::unique_ptr<TIntAni> Anim;
  // Each opening and each closing starts a new one: values of an opening that was closed are dropped.
  std::uint64_t Opening = 0;
  bool Painting = false, PaintAgain = false;
  // The theme changed since the picture was taken: the next opening takes it again.
  bool PictureStale = false;

protected:
  void CreateParams(TCreateParams& Params) override {
    TForm::CreateParams(Params);
    // A menu has no button on the taskbar.
    Params.ExStyle |= WS_EX_TOOLWINDOW;
  }
  // WORKAROUND(wine): no owner. A kept topmost window owned by the program's window is re-stacked first
  // whenever the owner is made topmost, and under Wine the owner then stays without WS_EX_TOPMOST ("Always on
  // top" failed once a menu had been shown). A menu is a topmost window of its own, and gives the activation
  // back itself when it closes. Remove when Wine keeps an owner's WS_EX_TOPMOST while it re-stacks the
  // topmost windows the owner owns.
  HWND ParentWindow() const override { return nullptr; }
  void WndProc(TMessage& M) override;

private:
  FXPopupComponent& FMenu;
};

namespace {

constexpr TColor Grey = 0x808080;
// Posted to a menu window: run its pending item.
constexpr UINT RunItemMessage = WM_APP + 0x51;
// Posted to a top menu's window by the mouse hook: a button went down at the screen point in LParam.
constexpr UINT OutsideClickMessage = WM_APP + 0x52;
// Posted to a menu window by a screen reader's default action: choose the row in WParam, as Enter does.
constexpr UINT AccessibleChooseMessage = WM_APP + 0x53;

// Rows the Up and Down keys pass over: the separators.
std::vector<bool> SeparatorRows(const FXPopupComponent& M) {
  std::vector<bool> Separators;
  for (int I = 0; I < M.GetMenuItemCount(); ++I)
    Separators.push_back(M.GetMenuItem(I)->IsSeparator());
  return Separators;
}

// ---- Closing on a click outside
// ---------------------------------------------------------------------------- While a menu is on the screen,
// a button pressed anywhere outside its windows closes it, as the system's menus do: on another program, on
// the desktop, on the program's own title bar. Losing activation does not cover these (a click on the desktop
// or on a window that does not activate changes nothing), so a low-level mouse hook watches while any menu is
// open. It only posts: the menu closes from its own window's message, which comes before the click itself
// reaches a window of this thread.

HHOOK gMouseHook = nullptr;
std::vector<HWND> gOpenMenus; // the top windows of the menus on the screen

LRESULT CALLBACK OutsideClickHook(int Code, WPARAM WParam, LPARAM LParam) {
  if (Code == HC_ACTION && (WParam == WM_LBUTTONDOWN || WParam == WM_RBUTTONDOWN ||
                            WParam == WM_MBUTTONDOWN || WParam == WM_XBUTTONDOWN)) {
    const POINT P = reinterpret_cast<const MSLLHOOKSTRUCT*>(LParam)->pt;
    for (HWND Menu : gOpenMenus)
      ::PostMessageW(Menu, OutsideClickMessage, 0, MAKELPARAM(P.x, P.y));
  }
  return ::CallNextHookEx(nullptr, Code, WParam, LParam);
}

void WatchOutsideClicks(HWND Menu) {
  if (std::find(gOpenMenus.begin(), gOpenMenus.end(), Menu) != gOpenMenus.end()) return;
  gOpenMenus.push_back(Menu);
  if (!gMouseHook)
    gMouseHook = ::SetWindowsHookExW(WH_MOUSE_LL, OutsideClickHook, ::GetModuleHandleW(nullptr), 0);
}

void StopWatching(HWND Menu) {
  gOpenMenus.erase(std::remove(gOpenMenus.begin(), gOpenMenus.end(), Menu), gOpenMenus.end());
  if (gOpenMenus.empty() && gMouseHook) {
    ::UnhookWindowsHookEx(gMouseHook);
    gMouseHook = nullptr;
  }
}

} // namespace

TPopupWindow::~TPopupWindow() {
  HoldHints(false);
  if (HandleAllocated()) StopWatching(Handle());
}

// ---- Theme ----------------------------------------------------------------------------------------------

bool FXPopupComponent::ThemeIsDark() {
  return ThemeManager->DarkTheme();
}

void FXPopupComponent::LoadThemeColors(FXColorSet& Colors) {
  Colors.SetBackGround(ThemeManager->SystemColor->BackGroundInterior());
  Colors.SetForeGround(ThemeManager->SystemColor->ForeGround());
  Colors.SetAccent(ThemeManager->AccentColor());
}

void FXPopupComponent::RepaintWindow() {
  if (!FWindow || !FWindow->Glass) return;
  // The glass takes the new mode's tint now. A picture taken in the other mode (the windows behind in
  // their old colours) is taken again: at once while the menu shows (the menus of the chain are left out
  // of it, and this program's windows behind them painted as they are now), else at the next opening.
  if (!FWindow->Glass->UpdateColors()) return;
  if (FWindow->Visible() && !ParentContainer())
    FWindow->Glass->RetakePictureBehind(*FWindow);
  else if (!FWindow->Visible())
    FWindow->PictureStale = true;
}

void FXPopupComponent::CopyColorsToGlass() {
  if (FWindow && FWindow->Glass) FWindow->Glass->SetCustomColors(FCustomColors.get());
}

// ---- Showing and closing --------------------------------------------------------------------------------

TForm* FXPopupComponent::Form() const {
  return FWindow;
}

FXBlurMaterial* FXPopupComponent::Glass() const {
  return FWindow ? FWindow->Glass : nullptr;
}

bool FXPopupComponent::IsShown() const {
  return FWindow && FWindow->HandleAllocated() && IsWindowVisible(FWindow->Handle());
}

void FXPopupComponent::CloseMenu(bool FreeMem) {
  if (FreeMem && FWindow) {
    TPopupWindow* W = FWindow;
    FWindow = nullptr;
    FWindowComponent = nullptr;
    delete W;
  }
  if (!FWindow || !FWindow->Visible()) return;
  ++FWindow->Opening;
  FWindow->PendingItem = TComponentRef();
  if (FWindow->HandleAllocated())
    ::NotifyWinEvent(EVENT_SYSTEM_MENUPOPUPEND, FWindow->Handle(), OBJID_CLIENT, CHILDID_SELF);
  FWindow->Hide();
  FWindow->HoldHints(false);
  if (FWindow->HandleAllocated()) StopWatching(FWindow->Handle());
  // WORKAROUND(wine): once the top menu is gone, the window that was active before it gets the activation
  // back, unless the user has gone to another program meanwhile (a click outside). Asked after every window
  // of the chain hides, whichever hides last: hiding the active submenu makes the system activate the window
  // before it, and under Wine that is the top menu's hidden window, which then took every key typed (Up and
  // Enter ran "Rename", Space the Explorer item) with nothing on the screen. Remove when Wine never hands
  // the activation to a hidden window.
  const FXPopupMenu* Top = TopMenu();
  const TPopupWindow* TopWindow = Top ? Top->FWindow : nullptr;
  if (!TopWindow || TopWindow->Visible()) return;
  const HWND Back = TopWindow->ActiveBefore;
  if (!Back || !::IsWindow(Back) || !::IsWindowVisible(Back)) return;
  const HWND Now = ::GetForegroundWindow();
  if (Now == Back) return;
  if (!Now || ::GetWindowThreadProcessId(Now, nullptr) == ::GetCurrentThreadId()) ::SetForegroundWindow(Back);
}

void FXPopupMenu::PopupAtCursor() {
  const TPoint P = Screen->CursorPos();
  Popup(P.X, P.Y);
}

void FXPopupMenu::CheckFocusChain() {
  const HWND Focus = GetForegroundWindow();
  const auto HasFocus = [&](const FXPopupComponent* C) {
    TForm* F = C->Form();
    return F && F->HandleAllocated() && F->Handle() == Focus;
  };
  FXPopupComponent* Current = this;
  bool Focused = HasFocus(this);
  while (!Focused && Current->HasOpenSubmenu()) {
    Current = Current->GetMenuItem(Current->OpenSubmenuIndex());
    Focused = HasFocus(Current);
  }
  if (!Focused) Current->CloseWindowsBackwards();
}

// The painting, mouse and keyboard of a menu window: the parts of a component that only its window calls.
struct TPopupWindowOps {
  static void Paint(FXPopupComponent& M);
  static void PaintFace(FXPopupComponent& M);
  static void SetHover(FXPopupComponent& M, int I);
  static int ItemAt(const FXPopupComponent& M, int X, int Y);
  static void MouseMove(FXPopupComponent& M, int X, int Y);
  static void MouseUp(FXPopupComponent& M, int X, int Y);
  static void KeyDown(FXPopupComponent& M, WORD& Key);
  static void ReturnToParent(FXPopupComponent& M);
  static void Choose(FXPopupComponent& M, int I, bool ByKey);
  static void OpenSubmenu(FXPopupComponent& M, int I, bool ByKey);
  static void Place(FXPopupComponent& M);
  static void StartOpening(FXPopupComponent& M);
  static void QueueExecute(FXPopupComponent& M, int I);
  static void RunPending(FXPopupComponent& M);
  static bool ChainContains(const FXPopupComponent& Top, POINT P);
  static TAccessibleTree AccessibleRows(FXPopupComponent& M);
};

TPopupWindow::TPopupWindow(FXPopupComponent& Menu) : TForm(&Menu), FMenu(Menu) {
  // The rows as a screen reader hears them.
  SetAccessibleSource([M = &Menu] { return TPopupWindowOps::AccessibleRows(*M); });
}

TAccessibleTree TPopupWindowOps::AccessibleRows(FXPopupComponent& M) {
  TAccessibleTree Tree;
  TPopupWindow* W = M.FWindow;
  if (!W || !W->HandleAllocated()) return Tree;
  const HWND Window = W->Handle();
  RECT R{};
  ::GetWindowRect(Window, &R);
  Tree.Self.Name =
      M.FParentPopup ? popup::CaptionText(static_cast<FXPopupItem&>(M).Text()) : String(L"Context");
  Tree.Self.Role = ROLE_SYSTEM_MENUPOPUP;
  Tree.Self.State = W->Visible() ? 0 : STATE_SYSTEM_INVISIBLE;
  Tree.Self.Bounds = TRect(R.left, R.top, R.right, R.bottom);
  for (int I = 0; I < M.GetMenuItemCount(); ++I) {
    const FXPopupItem& Item = *M.GetMenuItem(I);
    TAccessibleItem Row;
    const bool Submenu = Item.GetMenuItemCount() > 0;
    if (Item.IsSeparator()) {
      Row.Role = ROLE_SYSTEM_SEPARATOR;
    } else {
      Row.Name = popup::CaptionText(Item.Text()); // as drawn
      Row.Role = ROLE_SYSTEM_MENUITEM;
      const wchar_t Key = popup::AccessKey(Item.Text());
      Row.Shortcut = !Item.Shortcut().empty() ? Item.Shortcut() : Key != 0 ? String(1, Key) : String();
      Row.DefaultAction = Submenu ? L"Open" : L"Execute";
      Row.State = STATE_SYSTEM_FOCUSABLE;
      if (Item.Checked()) Row.State |= STATE_SYSTEM_CHECKED;
      if (Submenu) Row.State |= STATE_SYSTEM_HASPOPUP;
      if (!Item.Enabled()) Row.State |= STATE_SYSTEM_UNAVAILABLE;
      if (I == M.FHoverOver) Row.State |= STATE_SYSTEM_FOCUSED | STATE_SYSTEM_HOTTRACKED;
      // Chosen after the reader's call has returned: an item's handler may open a dialog or free the menu.
      Row.DoDefault = [Window, I] {
        ::PostMessageW(Window, AccessibleChooseMessage, static_cast<WPARAM>(I), 0);
      };
    }
    if (!Item.Visible()) Row.State |= STATE_SYSTEM_INVISIBLE;
    if (W->Glass) {
      const TPoint P = W->Glass->ClientToScreen(TPoint(Item.FBounds.Left, Item.FBounds.Top));
      Row.Bounds = TRect(P.X, P.Y, P.X + Item.FBounds.Right - Item.FBounds.Left,
                         P.Y + Item.FBounds.Bottom - Item.FBounds.Top);
    }
    Tree.Children.push_back(std::move(Row));
  }
  Tree.Focus = M.ValidIndex(M.FHoverOver) ? M.FHoverOver + 1 : CHILDID_SELF;
  return Tree;
}

void TPopupWindow::WndProc(TMessage& M) {
  switch (M.Msg) {
  case RunItemMessage:
    // The item's handler may free the menu and this window: nothing here is touched after it.
    TPopupWindowOps::RunPending(FMenu);
    return;
  case AccessibleChooseMessage:
    if (Visible()) TPopupWindowOps::Choose(FMenu, static_cast<int>(M.WParam), true);
    return;
  case OutsideClickMessage: {
    const POINT P{GET_X_LPARAM(M.LParam), GET_Y_LPARAM(M.LParam)};
    if (Visible() && !TPopupWindowOps::ChainContains(FMenu, P)) FMenu.CloseWindowsForward(true);
    return;
  }
  default:
    TForm::WndProc(M);
  }
}

void FXPopupComponent::ShowPopupWindow(int X, int Y) {
  FDropX = X;
  FDropY = Y;
  if (!IsShown()) FItemPressed = false;
  if (!FWindow) {
    auto* W = new TPopupWindow(*this);
    FWindow = W;
    FWindowComponent = W;
    W->SetPosition(TPosition::poDesigned);
    W->SetAlphaBlend(true);
    W->SetCaption(L"Popup Menu");
    W->SetDoubleBuffered(true);
    W->SetBorderStyle(TFormBorderStyle::bsNone);
    W->SetTransparentColor(true);
    W->SetTransparentColorValue(popup::KeyColor);
    W->SetFormStyle(TFormStyle::fsStayOnTop);
    W->Font().SetName(ThemeManager->FormFont());
    W->Font().SetHeight(ThemeManager->FormFontHeight());
    W->SetKeyPreview(true);
    W->OnShow = [this](TObject*) {
      TPopupWindowOps::Place(*this);
      TPopupWindowOps::StartOpening(*this);
    };
    W->OnDeactivate = [this](TObject*) {
      if (HasOpenSubmenu()) return;
      if (FXPopupMenu* Top = TopMenu()) Top->CheckFocusChain();
    };
    W->OnActivate = [this](TObject*) {
      if (HasOpenSubmenu()) CloseWindowsForward(false);
    };
    W->OnKeyDown = [this](TObject*, WORD& Key, TShiftState) { TPopupWindowOps::KeyDown(*this, Key); };
    NormalHeight = 0;
    NormalWidth = 0;
    W->SetWidth(popup::MinWidth);

    // The face: the screenshot is taken now, before the window shows, so the menu is not in it; a flat
    // menu shows the glass's plain colour.
    auto* Glass = new FXBlurMaterial(W);
    W->Glass = Glass;
    Glass->SetParent(W);
    Glass->SetAlign(TAlign::alClient);
    const FXPopupMenu* Top = TopMenu();
    Glass->SetVersion(ThemeManager->HighContrast() || (Top && Top->FlatMenu()) ? FXBlurVersion::None
                                                                               : FXBlurVersion::Screenshot);
    // Copies the top menu's colours and updates the glass's theme once (which takes the screenshot).
    if (Top)
      Glass->SetCustomColors(Top->CustomColors());
    else
      Glass->UpdateTheme(false);
    Glass->SetRefreshMode(FXGlassRefreshMode::Manual);
    Glass->OnPaintBuffer = [this](TObject*) { TPopupWindowOps::Paint(*this); };
    Glass->OnMouseEnter = [this](TObject*) {
      FItemPressed = false;
      TPopupWindowOps::SetHover(*this, FHoverOver);
    };
    Glass->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) {
      FItemPressed = true;
      TPopupWindowOps::SetHover(*this, FHoverOver);
    };
    Glass->OnMouseMove = [this](TObject*, TShiftState, int MouseX, int MouseY) {
      TPopupWindowOps::MouseMove(*this, MouseX, MouseY);
    };
    Glass->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int MouseX, int MouseY) {
      TPopupWindowOps::MouseUp(*this, MouseX, MouseY);
    };
    // The window is made where it opens, so that the rows are laid out (and the place chosen) at the DPI
    // of that monitor, not at the default before a window exists.
    W->SetBounds(X, Y, W->Width(), W->Height());
    W->HandleNeeded();
    Glass->SyncroniseImage(); // paints the menu once: it lays the rows out before the window shows
  }
  if (FWindow->Visible()) {
    TPopupWindowOps::Place(*this);
  } else {
    // High contrast shows the plain window colour: no picture of the screen behind, no blur.
    const FXPopupMenu* Top = TopMenu();
    const FXBlurVersion Version = ThemeManager->HighContrast() || (Top && Top->FlatMenu())
                                      ? FXBlurVersion::None
                                      : FXBlurVersion::Screenshot;
    if (FWindow->Glass->Version() != Version) {
      FWindow->Glass->SetVersion(Version);
      FWindow->PictureStale = true;
    }
    if (FWindow->PictureStale) {
      FWindow->PictureStale = false;
      FWindow->Glass->RebuildImage();
    }
    // The face as this opening shows it: no highlight left from the last one, the access keys as the
    // opening asks.
    FWindow->Glass->Invalidate();
    if (!FParentPopup) {
      const HWND Active = ::GetForegroundWindow();
      FWindow->ActiveBefore = Active && Active != FWindow->Handle() ? Active : nullptr;
    }
    if (!FParentPopup) FWindow->HoldHints(true);
    FWindow->Show();
    if (!FParentPopup) WatchOutsideClicks(FWindow->Handle());
    ::NotifyWinEvent(EVENT_SYSTEM_MENUPOPUPSTART, FWindow->Handle(), OBJID_CLIENT, CHILDID_SELF);
  }
  SetForegroundWindow(FWindow->Handle());
}

void TPopupWindowOps::Place(FXPopupComponent& M) {
  const TRect D = Screen->DesktopRect();
  TPopupWindow& W = *M.FWindow;
  const TRect Work = Screen->MonitorFromPoint(TPoint(M.FDropX, M.FDropY)).WorkareaRect;
  const TPoint Cursor = Screen->CursorPos();
  const popup::TPlacement P = popup::PlaceWindow(M.FDropX, M.FDropY, M.NormalWidth, M.NormalHeight,
                                                 {D.Left, D.Top, D.Right, D.Bottom}, Cursor.X, Cursor.Y,
                                                 {Work.Left, Work.Top, Work.Right, Work.Bottom});
  W.GrowTo = P.Bottom;
  W.Upwards = P.Upwards;
  const bool Moved = W.Left() != P.Left || W.Top() != P.Top;
  W.SetBounds(P.Left, P.Top, M.NormalWidth, M.NormalHeight);
  // The glass shows the part of the picture behind it: a window opened elsewhere at the same size (which
  // resizes nothing) paints again for its new place.
  if (Moved && W.Glass) W.Glass->ReDraw();
}

void TPopupWindowOps::StartOpening(FXPopupComponent& M) {
  TPopupWindow& W = *M.FWindow;
  const std::uint64_t Opening = ++W.Opening;
  auto Anim = std::make_unique<TIntAni>();
  Anim->SetAniKind(TAniKind::akIn);
  Anim->SetAniFunctionKind(TAniFunctionKind::afkQuadratic);
  Anim->SetSyncTarget(&W);
  const int NormalW = M.NormalWidth, NormalH = M.NormalHeight, Bottom = W.GrowTo;
  // Without client-area animations the menu opens whole, in one step.
  const FXAnimateSelection Kind = ClientAreaAnimation() ? M.FAnimType : FXAnimateSelection::Instant;
  const bool Upwards = W.Upwards;
  TPopupWindow* Win = &W;
  switch (Kind) {
  case FXAnimateSelection::Instant:
    W.SetAlphaBlendValue(255);
    W.SetBounds(W.Left(), W.Top(), NormalW, NormalH);
    break;
  case FXAnimateSelection::Opacity:
    W.SetBounds(W.Left(), W.Top(), NormalW, NormalH);
    W.SetAlphaBlendValue(0);
    Anim->SetStartValue(0);
    Anim->SetDeltaValue(255);
    Anim->SetOnSync([Win, Opening](int V) {
      if (Win->Opening == Opening) Win->SetAlphaBlendValue(static_cast<std::uint8_t>(std::clamp(V, 0, 255)));
    });
    break;
  case FXAnimateSelection::Linear:
  case FXAnimateSelection::Square:
    W.SetAlphaBlendValue(255);
    if (Kind == FXAnimateSelection::Linear) W.SetWidth(NormalW);
    Anim->SetDuration(10);
    Anim->SetStep(10);
    Anim->SetStartValue(NormalH / 8);
    Anim->SetEndValue(NormalH);
    Anim->SetOnSync([Win, Opening, Kind, NormalW, NormalH, Bottom, Upwards](int V) {
      if (Win->Opening != Opening) return;
      const popup::TOpeningFrame F = popup::OpeningFrame(Kind, V, NormalH, NormalW, Bottom, Upwards);
      Win->SetBounds(Win->Left(), F.SetsTop ? F.Top : Win->Top(), F.SetsWidth ? F.Width : Win->Width(),
                     F.Height);
    });
    break;
  }
  // The replaced animation is waited for (its pending values are dropped: the opening number moved on).
  W.Anim = std::move(Anim);
  W.Anim->Start();
}

// ---- Painting --------------------------------------------------------------------------------------------

void TPopupWindowOps::Paint(FXPopupComponent& M) {
  TPopupWindow& W = *M.FWindow;
  // Fitting the window's height to the rows resizes the face, which asks for a paint while this one runs:
  // that paint comes after this one instead.
  if (W.Painting) {
    W.PaintAgain = true;
    return;
  }
  W.Painting = true;
  const plat::TScopeExit Done([&W]() noexcept { W.Painting = false; });
  PaintFace(M);
  if (W.PaintAgain) {
    W.PaintAgain = false;
    W.Painting = false;
    W.Glass->Invalidate();
  }
}

void TPopupWindowOps::PaintFace(FXPopupComponent& M) {
  TPopupWindow& W = *M.FWindow;
  FXBufferGraphicControl& Glass = *W.Glass;
  TCanvas& C = Glass.Buffer();
  const int FW = W.Width();
  const TColor Fg = M.FDrawColors->ForeGround();
  const TRect Client(0, 0, Glass.Width(), Glass.Height());
  const popup::TMetrics Mx = popup::MetricsFor(W.PixelsPerInch());

  // The glass has drawn the blurred picture and its tint into the buffer already.
  C.Pen().SetColor(Fg);
  C.Font().Assign(W.Font());
  C.Font().SetColor(Fg);
  const bool Dark = FXPopupComponent::ThemeIsDark();
  // Separators and the hover are the foreground laid translucently over the glass; in high contrast the
  // scheme's opaque pairs: the highlight under highlighted text, window-text separators, gray text.
  const bool Contrast = ThemeManager->HighContrast();
  const THighContrastColors& Scheme = ThemeManager->HighContrastColors();
  const std::uint8_t HoverAlpha = Contrast ? 255 : (Dark != M.FItemPressed) ? 40 : 20;
  const auto HoverBrush = MakeSolidBrush(ColorToArgb(Contrast ? Scheme.Highlight : Fg, HoverAlpha));
  const TColor Disabled = Contrast ? Scheme.GrayText : Grey;

  // Measure, lay out, draw.
  const int Count = M.GetMenuItemCount();
  std::vector<popup::TRowInput> Rows(static_cast<std::size_t>(Count));
  TFont Shortcut, Glyphs;
  Shortcut.Assign(W.Font());
  Shortcut.SetSize(static_cast<int>(std::lround(W.Font().Size() * 2.5 / 3)));
  Glyphs.SetName(ThemeManager->IconFont());
  Glyphs.SetSize(static_cast<int>(std::lround(W.Font().Size() * 2.8 / 3)));
  const String Arrow(1, DrawableGlyph(Glyphs, GlyphChevronRight));
  for (int I = 0; I < Count; ++I) {
    const FXPopupItem& Item = *M.GetMenuItem(I);
    popup::TRowInput& R = Rows[static_cast<std::size_t>(I)];
    R.Visible = Item.Visible();
    R.Separator = Item.IsSeparator();
    R.HasChildren = Item.GetMenuItemCount() > 0;
    R.Checkable = !R.HasChildren && (Item.AutoCheck() || Item.RadioItem() || Item.Checked());
    R.Icon = Item.Image()->Enabled();
    C.Font().Assign(W.Font());
    C.Font().SetStyle(Item.IsDefault() ? TFontStyles(fsBold) : TFontStyles(0));
    R.CaptionWidth = C.TextWidth(popup::CaptionText(Item.Text()));
    if (!Item.Shortcut().empty()) {
      C.Font().Assign(Shortcut);
      R.ShortcutWidth = C.TextWidth(Item.Shortcut());
    }
    if (R.HasChildren) {
      C.Font().Assign(Glyphs);
      R.ArrowWidth = C.TextWidth(Arrow);
    }
  }
  const popup::TLayout L = popup::LayoutRows(Rows, Mx);
  C.Brush().SetStyle(TBrushStyle::bsClear);
  for (int I = 0; I < Count; ++I) {
    FXPopupItem& Item = *M.GetMenuItem(I);
    const popup::TRowLayout& Row = L.Rows[static_cast<std::size_t>(I)];
    const popup::TRowInput& In = Rows[static_cast<std::size_t>(I)];
    Item.FBounds = Row.Bounds;
    if (Row.Top < 0) continue;
    const int Top = Row.Top;
    if (Row.Separator) {
      FillRectAlpha(C, TRect(Mx.SeparatorInset, Top, FW - Mx.SeparatorInset, Top + 1), Fg,
                    Contrast ? 255 : popup::SeparatorAlpha);
      continue;
    }
    const bool Hovered = I == M.FHoverOver;
    const TColor TextColor = !Item.Enabled() ? Disabled : Contrast && Hovered ? Scheme.HighlightText : Fg;
    if (Hovered)
      PaintRoundRect(C,
                     TRoundedRect(TRect(Mx.HoverInsetX, Top + Mx.HoverInsetY, FW - Mx.HoverInsetX,
                                        Top + Mx.RowHeight - Mx.HoverInsetY),
                                  Mx.HoverCorner),
                     HoverBrush.get(), nullptr);
    if (In.Checkable && Item.Checked()) {
      const String Mark(1, DrawableGlyph(Glyphs, Item.RadioItem() ? GlyphRadioBullet : GlyphCheckMark));
      TRect Box(Mx.CheckLeft, Top, Mx.CheckRight, Top + Mx.RowHeight);
      C.Font().Assign(Glyphs);
      C.Font().SetColor(TextColor);
      FitFontHeight(C, Mark, Box.Width(), Box.Height()); // the largest mark the box holds
      C.DrawText(Mark, Box, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
    }
    if (Row.IconLeft >= 0) {
      // Glyph icons take the caption's font colour (grey when disabled).
      C.Font().Assign(W.Font());
      C.Font().SetColor(TextColor);
      Item.Image()->DrawIcon(C, TRect(Row.IconLeft, Top, Row.IconLeft + Mx.IconWidth, Top + Mx.RowHeight));
    }
    C.Font().Assign(W.Font());
    C.Font().SetColor(TextColor);
    if (Item.IsDefault()) C.Font().SetStyle(TFontStyles(fsBold));
    TRect Caption(Row.CaptionLeft, Top, Row.CaptionLeft + In.CaptionWidth, Top + Mx.RowHeight);
    // The access key is underlined in a menu opened from the keyboard; otherwise the caption is drawn
    // without its marks (not every DrawText honours DT_HIDEPREFIX).
    if (M.FKeyboardCues)
      C.DrawText(Item.Text(), Caption, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    else
      C.DrawText(popup::CaptionText(Item.Text()), Caption,
                 DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
    if (In.ShortcutWidth > 0 && !In.HasChildren) {
      C.Font().Assign(Shortcut);
      C.Font().SetColor(TextColor);
      TRect R(FW - In.ShortcutWidth - Mx.TextGap, Top, FW - Mx.TextGap, Top + Mx.RowHeight);
      C.DrawText(Item.Shortcut(), R, DT_SINGLELINE | DT_RIGHT | DT_VCENTER | DT_NOPREFIX);
    }
    if (In.HasChildren) {
      C.Font().Assign(Glyphs);
      C.Font().SetColor(Contrast && Hovered ? Scheme.HighlightText : Fg); // the arrow is not greyed
      TRect R(FW - In.ArrowWidth - Mx.TextGap, Top, FW - Mx.TextGap, Top + Mx.RowHeight);
      C.DrawText(Arrow, R, DT_SINGLELINE | DT_RIGHT | DT_VCENTER | DT_NOPREFIX);
    }
  }
  M.NormalWidth = L.NormalWidth;
  M.NormalHeight = L.NormalHeight;
  if (W.Height() != L.NormalHeight && (!W.Anim || W.Anim->Finished())) W.SetHeight(L.NormalHeight);

  // Rounded corners: outlines in the key colour become see-through; the accent border goes on the last.
  if (M.FEnableRadius) {
    C.Pen().SetWidth(1);
    C.Brush().SetStyle(TBrushStyle::bsClear);
    C.Pen().SetColor(popup::KeyColor);
    for (int Corner = 0; Corner < Mx.OutlineCorners; ++Corner)
      C.RoundRect(Client, Corner, Corner);
    if (M.FEnableBorder) {
      C.Pen().SetColor(M.FDrawColors->Accent());
      C.RoundRect(Client, Mx.OutlineCorners, Mx.OutlineCorners);
    }
  }
}

// ---- Mouse and keyboard -----------------------------------------------------------------------------------

void TPopupWindowOps::SetHover(FXPopupComponent& M, int I) {
  const bool Moved = M.FHoverOver != I;
  M.FHoverOver = I;
  if (M.FWindow && M.FWindow->Glass) M.FWindow->Glass->Invalidate();
  // A screen reader follows the highlighted row as the system's menus have it follow theirs.
  if (Moved && M.ValidIndex(I) && M.IsShown())
    NotifyAccessible(EVENT_OBJECT_FOCUS, M.FWindow->Handle(), I + 1);
}

int TPopupWindowOps::ItemAt(const FXPopupComponent& M, int X, int Y) {
  for (int I = 0; I < M.GetMenuItemCount(); ++I) {
    const FXPopupItem& Item = *M.GetMenuItem(I);
    if (Item.Enabled() && Item.Visible() && Item.FBounds.Contains(X, Y)) return I;
  }
  return -1;
}

void TPopupWindowOps::MouseMove(FXPopupComponent& M, int X, int Y) {
  const int Found = ItemAt(M, X, Y);
  const int Before = M.FHoverOver;
  if (Found == Before) return;
  SetHover(M, Found);
  if (Found < 0) return;
  M.FWindow->SetFocus();
  const int Open = M.OpenSubmenuIndex();
  if (Open >= 0) M.GetMenuItem(Open)->CloseMenu(false);
  const TComponentRef Alive(&M);
  FXPopupItem* Item = M.GetMenuItem(Found);
  if (const TPopupNotifyEvent Handler = Item->OnHover) Handler(Item);
  if (!Alive.Get() || !M.ValidIndex(Found) || M.GetMenuItem(Found) != Item) return;
  if (Item->GetMenuItemCount() > 0 && !Item->IsShown()) OpenSubmenu(M, Found, false);
}

void TPopupWindowOps::QueueExecute(FXPopupComponent& M, int I) {
  TPopupWindow& W = *M.FWindow;
  W.PendingItem = TComponentRef(M.GetMenuItem(I));
  ::PostMessageW(W.Handle(), RunItemMessage, 0, 0);
}

void TPopupWindowOps::RunPending(FXPopupComponent& M) {
  if (!M.FWindow) return;
  auto* Item = static_cast<FXPopupContainer*>(M.FWindow->PendingItem.Get());
  M.FWindow->PendingItem = TComponentRef();
  const int I = Item ? M.Items()->IndexOfItem(Item) : -1;
  if (I < 0) return; // gone, moved elsewhere, or the menu closed meanwhile
  M.ExecuteItem(I, [&M] { M.CloseWindowsBackwards(); });
}

void TPopupWindowOps::Choose(FXPopupComponent& M, int I, bool ByKey) {
  if (!M.ValidIndex(I)) return;
  FXPopupItem* Item = M.GetMenuItem(I);
  if (!Item->Enabled() || !Item->Visible() || Item->IsSeparator()) return;
  if (Item->GetMenuItemCount() > 0)
    OpenSubmenu(M, I, ByKey);
  else
    QueueExecute(M, I);
}

void TPopupWindowOps::MouseUp(FXPopupComponent& M, int X, int Y) {
  M.FItemPressed = false;
  SetHover(M, M.FHoverOver);
  // The row under the pointer, not a highlight the keys may have moved elsewhere.
  const int I = ItemAt(M, X, Y);
  if (I < 0) return;
  if (M.GetMenuItem(I)->GetMenuItemCount() > 0 && M.GetMenuItem(I)->IsShown()) return;
  Choose(M, I, false);
}

void TPopupWindowOps::ReturnToParent(FXPopupComponent& M) {
  // The parent takes the focus back before this window goes, or the system would hand it to a window
  // outside the chain and the whole chain would close.
  if (M.FParentPopup && M.FParentPopup->IsShown()) SetForegroundWindow(M.FParentPopup->FWindow->Handle());
}

void TPopupWindowOps::KeyDown(FXPopupComponent& M, WORD& Key) {
  // A closed menu takes no keys, whichever window the system left the focus on.
  if (!M.IsShown()) {
    Key = 0;
    return;
  }
  switch (Key) {
  case VK_RETURN:
  case VK_SPACE:
    // A row with a submenu does nothing here: Right opens it.
    if (M.ValidIndex(M.FHoverOver) && M.GetMenuItem(M.FHoverOver)->GetMenuItemCount() == 0)
      Choose(M, M.FHoverOver, true);
    break;
  case VK_ESCAPE:
    ReturnToParent(M);
    M.CloseMenu(false);
    break;
  case VK_LEFT:
    if (!M.FParentPopup) break;
    ReturnToParent(M);
    M.CloseMenu(false);
    break;
  case VK_UP:
  case VK_DOWN:
    SetHover(M, popup::StepHover(SeparatorRows(M), M.FHoverOver, Key == VK_DOWN));
    break;
  case VK_HOME:
  case VK_END:
    SetHover(M, popup::EndHover(SeparatorRows(M), M.FHoverOver, Key == VK_END));
    break;
  case VK_RIGHT:
    if (M.ValidIndex(M.FHoverOver) && M.GetMenuItem(M.FHoverOver)->GetMenuItemCount() > 0)
      Choose(M, M.FHoverOver, true);
    break;
  default: {
    const bool Letter = (Key >= 'A' && Key <= 'Z') || (Key >= '0' && Key <= '9');
    if (!Letter) return;
    // An access key: the only row with it runs (or opens); several rows with the same key take turns.
    std::vector<wchar_t> Keys;
    for (int I = 0; I < M.GetMenuItemCount(); ++I) {
      const FXPopupItem& Item = *M.GetMenuItem(I);
      Keys.push_back(Item.Visible() && !Item.IsSeparator() ? popup::AccessKey(Item.Text()) : wchar_t(0));
    }
    int Matches = 0;
    const int Found = popup::FindAccessKey(Keys, static_cast<wchar_t>(Key), M.FHoverOver, Matches);
    if (Found >= 0) {
      SetHover(M, Found);
      if (Matches == 1) Choose(M, Found, true);
    }
    break;
  }
  }
  Key = 0;
}

void TPopupWindowOps::OpenSubmenu(FXPopupComponent& M, int I, bool ByKey) {
  FXPopupItem& S = *M.GetMenuItem(I);
  S.FEnableRadius = M.FEnableRadius;
  S.FEnableBorder = M.FEnableBorder;
  if (S.GetMenuItemCount() == 0 || !S.Enabled()) return;
  S.UpdateTheme(false);
  S.FParentPopup = &M;
  if (!S.IsShown()) S.FKeyboardCues = M.FKeyboardCues;
  (void)ByKey;
  // Its top at the top of this row, overlapping this window's right edge (Place keeps it on the screen).
  const TPoint Row = M.FWindow->Glass->ClientToScreen(TPoint(0, S.FBounds.Top));
  S.ShowPopupWindow(M.FWindow->Left() + M.FWindow->Width() -
                        popup::MetricsFor(M.FWindow->PixelsPerInch()).SubmenuOverlap,
                    Row.Y);
}

bool TPopupWindowOps::ChainContains(const FXPopupComponent& Top, POINT P) {
  for (const FXPopupComponent* C = &Top; C;) {
    if (C->IsShown()) {
      RECT R{};
      ::GetWindowRect(C->FWindow->Handle(), &R);
      if (::PtInRect(&R, P)) return true;
    }
    const int Open = C->OpenSubmenuIndex();
    C = Open >= 0 ? C->GetMenuItem(Open) : nullptr;
  }
  return false;
}

} // namespace lum

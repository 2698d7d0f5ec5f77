#pragma once
// TForm: a top-level window of the form library, its borders, its events and its DPI.

#include "platform/win32/Controls.h"
#include "platform/win32/ExtCtrls.h"

#include <atomic>
#include <exception>
#include <memory>
#include <typeinfo>
#include <vector>

#include "platform/win32/TitleBar.h"

namespace plat {

// ---- TForm ---------------------------------------------------------------------------------------------

enum class TFormBorderStyle : std::uint8_t {
  bsNone,
  bsSingle,
  bsSizeable,
  bsDialog,
  bsToolWindow,
  bsSizeToolWin
};
enum TBorderIcon : std::uint8_t { biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8 };
using TBorderIcons = std::uint8_t;
enum class TPosition : std::uint8_t {
  poDesigned,
  poDefault,
  poDefaultPosOnly,
  poScreenCenter,
  poDesktopCenter,
  poMainFormCenter,
  poOwnerFormCenter
};
enum class TFormStyle : std::uint8_t { fsNormal, fsStayOnTop };
enum class TWindowState : std::uint8_t { wsNormal, wsMinimized, wsMaximized };
enum class TCloseAction : std::uint8_t { caNone, caHide, caFree, caMinimize };

using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;

// A top-level window (or, given a parent, a child window that behaves as a form). A form is made hidden;
// Show() makes its window and shows it. OnCreate fires once: from TApplication::CreateForm, or at the
// latest before the first show.
class TForm : public TCustomControl {
public:
  // A form shows its own frames, also as a child window (an overlay).
  bool ComposesFrames() const override { return true; }
  explicit TForm(TComponent* AOwner);
  ~TForm() override;

  // Fires OnCreate, once. TApplication::CreateForm calls it after construction.
  void DoCreate();

  TFormBorderStyle BorderStyle() const noexcept { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle v);
  TBorderIcons BorderIcons() const noexcept { return FBorderIcons; }
  void SetBorderIcons(TBorderIcons v);
  TPosition Position() const noexcept { return FPosition; }
  void SetPosition(TPosition v) { FPosition = v; }
  TFormStyle FormStyle() const noexcept { return FFormStyle; }
  void SetFormStyle(TFormStyle v);
  TWindowState WindowState() const noexcept { return FWindowState; }
  void SetWindowState(TWindowState v);
  // The client area's size; the window is sized around it.
  void SetClientWidth(int v);
  void SetClientHeight(int v);
  void SetClientSize(int w, int h);
  TRect ClientRect() const override;
  bool KeyPreview() const noexcept { return FKeyPreview; }
  void SetKeyPreview(bool v) { FKeyPreview = v; }

  // Per-window alpha (0 transparent .. 255 opaque) while AlphaBlend is on, and a colour that shows what
  // lies beneath while TransparentColor is on (layered window attributes).
  bool AlphaBlend() const noexcept { return FAlphaBlend; }
  void SetAlphaBlend(bool v);
  std::uint8_t AlphaBlendValue() const noexcept { return FAlphaBlendValue; }
  void SetAlphaBlendValue(std::uint8_t v);
  bool TransparentColor() const noexcept { return FTransparentColor; }
  void SetTransparentColor(bool v);
  TColor TransparentColorValue() const noexcept { return FTransparentColorValue; }
  void SetTransparentColorValue(TColor v);

  // Whether the designed pixel values follow the monitor's DPI, and the DPI they are at now.
  bool Scaled() const noexcept { return FScaled; }
  void SetScaled(bool v) { FScaled = v; }
  int PixelsPerInch() const noexcept { return FPixelsPerInch; }
  // The monitor that holds most of the form.
  TMonitor Monitor();
  TTitleBar& CustomTitleBar() noexcept { return FTitleBar; }
  // The edge of the frame the form answers for under a point of its client area (HTLEFT, HTTOP, ...), or
  // HTNOWHERE: only with its own caption, resizable and restored.
  LRESULT FrameEdgeAt(TPoint client) const;

  // Asks OnCloseQuery, then OnClose decides: hide (the default), free, minimise or nothing. Closing the
  // main form ends the application's message loop.
  void Close();
  bool CloseQuery();
  // Frees the form once the messages now queued have been handled (safe inside its own events).
  void Release();
  bool Active() const noexcept { return FActive; }
  TWinControl* ActiveControl() const noexcept { return FActiveControl; }
  void SetActiveControl(TWinControl* Control);
  void BringToFront();
  bool Showing() const override;

  // Suspends and resumes drawing of the window and its children (nested calls count); on the last
  // unlock the window is redrawn.
  void LockDrawing();
  void UnlockDrawing();
  bool DrawingLocked() const noexcept { return FDrawLock > 0; }

  TNotifyEvent OnCreate;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TNotifyEvent OnPaint;
  TCloseQueryEvent OnCloseQuery;
  TCloseEvent OnClose;

  void WndProc(TMessage& Message) override;
  void ChangeScale(int M, int D) override;

protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void Paint() override;
  void VisibleChanged() override;
  void TextChanged() override;
  HWND ParentWindow() const override;
  virtual void DoShow();
  virtual void DoHide();
  virtual void DoClose(TCloseAction& Action);
  virtual void Activate();
  virtual void Deactivate();
  // Non-client size (window minus client) for the current styles.
  TSize NonClientSize() const;
  // The custom title bar is on and the window has a frame: the form answers for its caption and frame.
  bool OwnsCaption() const noexcept {
    return FTitleBar.Enabled() && FBorderStyle != TFormBorderStyle::bsNone;
  }
  // Applies a changed style to an existing window.
  void UpdateStyles();
  void ApplyLayeredAttributes();

private:
  friend class TApplication;
  friend class TTitleBar;
  void PlaceOnFirstShow();
  void TitleBarChanged();

  TFormBorderStyle FBorderStyle = TFormBorderStyle::bsSizeable;
  TBorderIcons FBorderIcons = biSystemMenu | biMinimize | biMaximize;
  TPosition FPosition = TPosition::poDesigned;
  TFormStyle FFormStyle = TFormStyle::fsNormal;
  TWindowState FWindowState = TWindowState::wsNormal;
  bool FKeyPreview = false;
  bool FAlphaBlend = false;
  std::uint8_t FAlphaBlendValue = 255;
  bool FTransparentColor = false;
  TColor FTransparentColorValue = clBlack;
  bool FScaled = true;
  int FPixelsPerInch = USER_DEFAULT_DPI;
  TScaledLength FFormScaled[3]; // font height, client width and height as scale changes left them
  bool FCreated = false;
  bool FPlaced = false;
  bool FActive = false;
  bool FReleasing = false;
  int FDrawLock = 0;
  bool FRedrawOff = false;
  TWinControl* FActiveControl = nullptr;
  TTitleBar FTitleBar{*this};
};

} // namespace plat

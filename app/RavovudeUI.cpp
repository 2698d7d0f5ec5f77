#include "app/RavovudeUI.h"
#include "app/AccessibleWindow.h"
#include "app/FolderWindow.h"
#include "app/StartupTimeline.h"
#include "graphics/Lum.Graphics.h"

#include "identify/Vex.Windows.h"
#include "platform/ScopeExit.h"
#include "platform/Threads.h"
#include "platform/win32/Handles.h"
#include "platform/win32/SysWin.h"
#include "platform/win32/TextRuns.h"
#include "theme/Lum.ThemeManager.h"

#include <windows.h>
#include <windowsx.h>
#include <oleacc.h>
#include <shellapi.h>

#include <algorithm>
#include <functional>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <utility>

namespace app {

using plat::String;

// ---- The workers' side ---------------------------------------------------------------------------------

// What one worker found.
struct TForm1::TAnalysis {
  String Path;
  vex::TIdentity Identity;
  std::unique_ptr<plat::TPngImage> Icon;
  bool Failed = false;
  String Reason;
};

// The file on screen, shared by the window and its workers; it outlives whichever goes first. The
// generation counts the files shown, so a worker can tell whether its file is still the window's.
//
// At most one worker is in its pause at any time: a file that arrives while one pauses becomes that
// worker's file and restarts its pause, so its analysis starts at once without a thread of its own. A
// burst of drops therefore keeps one pausing thread, plus the few that are reading, instead of one
// sleeping thread per drop.
struct TForm1::TWorkSlot {
  using TClock = std::chrono::steady_clock;

  std::mutex Lock;
  std::condition_variable Wake;
  String Path;
  std::uint64_t Generation = 0;
  std::function<vex::TIdentity(const String&)> Detect;
  bool Pausing = false;     // a worker waits for Due and then takes the file on screen
  TClock::time_point Due{}; // when the pausing worker reads
  bool Closed = false;      // the window is gone: a pausing worker ends without reading
  TWorkCounters Counters;

  // Main thread. Makes NewPath the file on screen; true when no worker is pausing, so a new one must start.
  bool Start(const String& NewPath, std::function<vex::TIdentity(const String&)> Detector) {
    std::lock_guard lock(Lock);
    Path = NewPath;
    Detect = std::move(Detector);
    ++Generation;
    Due = TClock::now() + std::chrono::milliseconds(AnalysisPauseMs);
    if (Pausing) return false;
    Pausing = true;
    return true;
  }
  // Worker. Waits out the pause of the file on screen (restarted by every new file) and takes that file;
  // false when the window closed meanwhile.
  bool TakeAfterPause(String& OutPath, std::uint64_t& OutGeneration,
                      std::function<vex::TIdentity(const String&)>& OutDetect) {
    std::unique_lock lock(Lock);
    while (!Closed && TClock::now() < Due)
      Wake.wait_until(lock, Due);
    Pausing = false;
    if (Closed) return false;
    OutPath = Path;
    OutGeneration = Generation;
    OutDetect = Detect;
    return true;
  }
  // Main thread. No file of the slot is on screen any more (a read error or a folder shows): a result
  // still on its way is dropped.
  void Supersede() {
    std::lock_guard lock(Lock);
    ++Generation;
  }
  bool IsCurrent(std::uint64_t G) {
    std::lock_guard lock(Lock);
    return G == Generation && !Closed;
  }
  void Close() {
    {
      std::lock_guard lock(Lock);
      Closed = true;
    }
    Wake.notify_all();
  }
};

namespace {

// The width of one line of text in a font, as a label draws it (a memory DC holds the font while it is
// measured with).
class TLineWidth {
public:
  explicit TLineWidth(const plat::TFont& Font)
      : FDC(::CreateCompatibleDC(nullptr)), FFont(FDC.Get(), Font.Handle()) {}
  int operator()(const String& Text) const {
    RECT r{0, 0, 0, 0};
    plat::DrawTextLine(FDC.Get(), Text, r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    return static_cast<int>(r.right - r.left);
  }

private:
  plat::THMemoryDC FDC;
  plat::TSelectObject FFont;
};

} // namespace

namespace {

// Why the system would refuse the rename a fix calls for by the new name alone (too long for a name);
// empty when it would not.
String NameRefusal(const vex::TExtensionFix& Fix) {
  try {
    vex::detail::CheckNewName(Fix.Target);
  } catch (const vex::ERenameError& e) {
    return e.Message();
  }
  return String();
}

} // namespace

// ---- Design ----------------------------------------------------------------------------------------------

namespace {

void DesignFont(plat::TControl& Control, const wchar_t* Name, int Height, plat::TFontStyles Style = 0) {
  Control.Font().SetName(Name);
  Control.Font().SetHeight(Height);
  Control.Font().SetStyle(Style);
}

plat::TLabel* MakeLabel(plat::TForm& Owner, plat::TWinControl& Parent, const wchar_t* Name, int Left, int Top,
                        int Width, int Height, const String& Caption) {
  auto* label = new plat::TLabel(&Owner);
  label->SetName(Name);
  label->SetParent(&Parent);
  label->SetBounds(Left, Top, Width, Height);
  label->SetCaption(Caption);
  label->SetTransparent(true);
  label->SetShowAccelChar(false); // file names may hold "&"
  return label;
}

// Sets up a plain panel as the design has them.
void MakePanel(plat::TPanel& Panel, plat::TWinControl& Parent, const wchar_t* Name, int Left, int Top,
               int Width, int Height) {
  plat::TPanel* panel = &Panel;
  panel->SetName(Name);
  panel->SetParent(&Parent);
  panel->SetBounds(Left, Top, Width, Height);
  panel->SetBevelOuter(plat::TBevelCut::bvNone);
  panel->SetShowCaption(false);
  panel->SetFullRepaint(false);
  // The drop view shows the themed form's colour, which follows the theme.
  panel->SetParentColor(true);
}

// A themed panel as the design has them: no bevel, no full repaint, its own background, and the stored
// colour set that every panel of the window carries (not enabled: the theme decides).
lum::FXPanel* MakeFXPanel(plat::TForm& Owner, plat::TWinControl& Parent, const wchar_t* Name, int Left,
                          int Top, int Width, int Height) {
  auto* panel = new lum::FXPanel(&Owner);
  panel->SetName(Name);
  panel->SetParent(&Parent);
  panel->SetBounds(Left, Top, Width, Height);
  panel->SetBevelOuter(plat::TBevelCut::bvNone);
  panel->SetFullRepaint(false);
  panel->SetParentBackground(false);
  panel->SetParentColor(false);
  DesignFont(*panel, L"Segoe UI", -12);
  lum::FXCompleteColorSets& colors = panel->CustomColors();
  colors.SetEnabled(false);
  colors.SetAccent(plat::MakeColor(0x00, 0x78, 0xD4));
  colors.SetLightBackGround(plat::MakeColor(0xF3, 0xF3, 0xF3));
  colors.SetLightForeGround(plat::MakeColor(0x1A, 0x1B, 0x1B));
  colors.SetDarkBackGround(plat::MakeColor(0x20, 0x20, 0x20));
  colors.SetDarkForeGround(plat::MakeColor(0xFF, 0xFF, 0xFF));
  colors.SetLightBackGroundInterior(plat::MakeColor(0xFB, 0xFB, 0xFB));
  colors.SetDarkBackGroundInterior(plat::MakeColor(0x2B, 0x2B, 0x2B));
  return panel;
}

} // namespace

TForm1::TForm1(plat::TComponent* AOwner)
    : lum::FXForm(AOwner, TFromDesign{}), FWork(std::make_shared<TWorkSlot>()) {
  StartupMark("form created");
  plat::TLoadScope design(*this);
  BuildDesign();
  design.Finish();
  SetAccessibleSource([this] { return MainWindowTree(*this); });
  // The drop area answers for itself too: a screen reader asks the window that took the focus.
  Drop_Panel->SetAccessibleSource([this] {
    plat::TAccessibleTree Tree = MainWindowTree(*this);
    plat::TAccessibleTree Own;
    Own.Self = Tree.Children[DropAreaPart - 1];
    Own.Focus = Drop_Panel->Focused() ? CHILDID_SELF : -1;
    return Own;
  });
  StartupMark("controls built");
}

TForm1::~TForm1() {
  // Workers check the window through their hand-over; from here on theirs are dropped, and a worker still
  // in its pause ends without reading.
  Destroying();
  FWork->Close();
}

std::shared_ptr<const TForm1::TWorkCounters> TForm1::WorkCounters() const {
  return std::shared_ptr<const TWorkCounters>(FWork, &FWork->Counters);
}

void TForm1::BuildDesign() {
  SetName(L"Form1");
  SetCaption(L"Sigrove");
  SetBorderStyle(plat::TFormBorderStyle::bsSingle);
  SetBorderIcons(plat::biSystemMenu | plat::biMinimize);
  SetPosition(plat::TPosition::poScreenCenter);
  SetColor(plat::clBtnFace);
  DesignFont(*this, L"Segoe UI", -12);
  SetClientSize(384, 261);
  SetKeyPreview(true);
  OnCreate = [this](plat::TObject* Sender) { FormCreate(Sender); };
  OnCloseQuery = [this](plat::TObject* Sender, bool& CanClose) { FormCloseQuery(Sender, CanClose); };

  // The analysis view.
  File_Analys = MakeFXPanel(*this, *this, L"File_Analys", 0, 0, 384, 261);
  File_Analys->SetAlign(plat::TAlign::alClient);
  File_Analys->SetVisible(false);
  File_Analys->SetTabOrder(1);
  File_Analys->SetAccentLine(true);
  File_Analys->SetAccentLineWidth(8);

  File_Name = MakeLabel(*this, *File_Analys, L"File_Name", 113, 32, 95, 30, L"File Name");
  DesignFont(*File_Name, L"Segoe UI Semibold", -21);
  File_Type = new vex::VImage(this);
  File_Type->SetName(L"File_Type");
  File_Type->SetParent(File_Analys);
  File_Type->SetBounds(40, 32, 57, 57);
  File_Type->SetDrawMode(vex::TDrawMode::CenterFit);
  File_Type->GifSettings().SetEnable(false);
  File_Type->GifSettings().SetAnimationSpeed(100);
  File_Ext = MakeLabel(*this, *File_Analys, L"File_Ext", 113, 59, 103, 23, L"File Extension");
  DesignFont(*File_Ext, L"Segoe UI", -17);
  // Under the type line: what a drop of several files left out.
  Intake_Note = MakeLabel(*this, *File_Analys, L"Intake_Note", 113, 85, 260, 20, String());
  DesignFont(*Intake_Note, L"Segoe UI", -13);
  Intake_Note->SetVisible(false);
  Label3 = MakeLabel(*this, *File_Analys, L"Label3", 40, 117, 94, 23, L"File analysis:");
  DesignFont(*Label3, L"Segoe UI Semibold", -17);

  // Grown below its designed 90 pixels for the rows under the description, to the client area's foot.
  File_Loaded = MakeFXPanel(*this, *File_Analys, L"File_Loaded", 40, 146, 341,
                            kPreciseTop + 2 * kRowHeight + kLinkHeight);
  File_Loaded->SetTabOrder(0);
  File_Loaded->SetCaption(L"FXPanel1");
  File_Loading = MakeFXPanel(*this, *File_Analys, L"File_Loading", 40, 146, 341, 90);
  File_Loading->SetTabOrder(1);
  File_Loading->SetCaption(L"FXPanel1");

  Label5 = MakeLabel(*this, *File_Loaded, L"Label5", 0, 44, 88, 21, L"Description:");
  DesignFont(*Label5, L"Segoe UI Semibold", -16);
  Label7 = MakeLabel(*this, *File_Loaded, L"Label7", 94, 44, 65, 21, L"unknown");
  DesignFont(*Label7, L"Segoe UI", -16);
  // Under the description, in the window's own font so that three rows fit the designed client area: the
  // catalogue's answer where it says more than the result line, then the verdict line, shown only when the
  // name contradicts the content, with the link that fixes it on the row below. Without the first row the
  // other two move up into its place (PlaceVerdictRows).
  Precise_Text = MakeLabel(*this, *File_Loaded, L"Precise_Text", 0, kPreciseTop, 341, kRowHeight, String());
  DesignFont(*Precise_Text, L"Segoe UI", -13);
  Precise_Text->SetAutoSize(false);
  Precise_Text->SetLayout(plat::TTextLayout::tlCenter);
  Precise_Text->SetVisible(false);
  Verdict_Glyph = MakeLabel(*this, *File_Loaded, L"Verdict_Glyph", 0, kPreciseTop, 18, kRowHeight,
                            String(1, lum::GlyphWarning));
  DesignFont(*Verdict_Glyph, L"Segoe Fluent Icons", -13);
  Verdict_Glyph->SetAutoSize(false);
  Verdict_Glyph->SetLayout(plat::TTextLayout::tlCenter);
  Verdict_Text = MakeLabel(*this, *File_Loaded, L"Verdict_Text", 20, kPreciseTop, 321, kRowHeight, String());
  DesignFont(*Verdict_Text, L"Segoe UI", -13);
  Verdict_Text->SetAutoSize(false);
  Verdict_Text->SetLayout(plat::TTextLayout::tlCenter);
  // In the link's row when no link can work: why (a name too long for the system, a renamed file gone).
  Verdict_Note = MakeLabel(*this, *File_Loaded, L"Verdict_Note", 20, kPreciseTop + kRowHeight, 321,
                           kLinkHeight, String());
  DesignFont(*Verdict_Note, L"Segoe UI", -13);
  Verdict_Note->SetAutoSize(false);
  Verdict_Note->SetLayout(plat::TTextLayout::tlCenter);
  // Their colour is the verdict's (caution, or the foreground after a rename), not the labels' own.
  Verdict_Glyph->SetTag(1);
  Verdict_Text->SetTag(1);
  Verdict_Note->SetTag(1);
  Verdict_Action = new TLinkButton(this);
  Verdict_Action->SetName(L"Verdict_Action");
  Verdict_Action->SetParent(File_Loaded);
  Verdict_Action->SetBounds(15, kPreciseTop + kRowHeight, 200, kLinkHeight);
  Verdict_Action->TextFont().SetName(L"Segoe UI");
  Verdict_Action->TextFont().SetHeight(-13);
  Verdict_Action->OnClick = [this](plat::TObject*) {
    if (CanUndoRename())
      UndoRename();
    else
      RenameFile();
  };
  for (plat::TControl* c :
       {static_cast<plat::TControl*>(Verdict_Glyph), static_cast<plat::TControl*>(Verdict_Text),
        static_cast<plat::TControl*>(Verdict_Action), static_cast<plat::TControl*>(Verdict_Note)})
    c->SetVisible(false);
  FXPanel2 = MakeFXPanel(*this, *File_Loaded, L"FXPanel2", 0, 0, 344, 40);

  // The result line: "File Type: png" in three designed colours (Tag 1), kept in every theme.
  struct TBit {
    plat::TLabel** Field;
    const wchar_t* Name;
    int Left, Width;
    const wchar_t* Caption;
    plat::TColor Color;
    plat::TAlign Align;
  };
  for (const TBit& bit :
       {TBit{&Bit_1, L"Bit_1", 0, 52, L"File ", DesignedResultFile, plat::TAlign::alLeft},
        TBit{&Bit_2, L"Bit_2", 52, 76, L"Type: ", DesignedResultType, plat::TAlign::alLeft},
        TBit{&Label6, L"Label6", 128, 216, L"Unknown", DesignedResultName, plat::TAlign::alClient}}) {
    auto* label = MakeLabel(*this, *FXPanel2, bit.Name, bit.Left, 0, bit.Width, 40, bit.Caption);
    // "Segoe UI Bold" is the bold face of the "Segoe UI" family, which is how the font system names it.
    DesignFont(*label, L"Segoe UI", -27, plat::fsBold);
    label->Font().SetColor(bit.Color);
    label->SetTag(1);
    label->SetAlign(bit.Align);
    *bit.Field = label;
  }

  Label9 = MakeLabel(*this, *File_Loading, L"Label9", 0, 15, 158, 21, L"Loading file byte data...");
  DesignFont(*Label9, L"Segoe UI", -16);
  FXProgress1 = new lum::FXProgress(this);
  FXProgress1->SetName(L"FXProgress1");
  FXProgress1->SetParent(File_Loading);
  FXProgress1->SetBounds(0, 37, 310, 20);
  FXProgress1->SetAnimations(true);
  FXProgress1->CustomColors().SetEnabled(false);
  FXProgress1->Font().SetName(L"Segoe UI");
  FXProgress1->Font().SetHeight(22);
  FXProgress1->SetTabOrder(0);
  // An indeterminate bar that moves on its own while the file loads.
  FXProgress1->SetProgressKind(lum::FXProgressKind::Intermediate);

  // The drop view, above the analysis view and shown at start.
  Drop_Panel = new TDropArea(this);
  MakePanel(*Drop_Panel, *this, L"Drop_Panel", 0, 0, 384, 261);
  Drop_Panel->SetAlign(plat::TAlign::alClient);
  Drop_Panel->SetTabOrder(0);
  Drop_Panel->SetCursor(plat::TCursor::crHandPoint);
  Drop_Panel->OnClick = [this](plat::TObject* Sender) { Drop_PanelClick(Sender); };

  struct TDropLabel {
    plat::TLabel** Field;
    const wchar_t* Name;
    int Top, Height;
    String Caption;
    const wchar_t* Font;
    int FontHeight;
  };
  for (const TDropLabel& d :
       {TDropLabel{&Label1, L"Label1", 3, 118, String(1, lum::GlyphOpenFile), L"Segoe Fluent Icons", -40},
        TDropLabel{&Label2, L"Label2", 127, 30, L"Drop a file here", L"Segoe UI", -21},
        TDropLabel{&Label4, L"Label4", 163, 21, L"Oops. That file cannot be read", L"Segoe UI", -16},
        TDropLabel{&Read_Error, L"Read_Error", 187, 40, String(), L"Segoe UI", -14}}) {
    auto* label = MakeLabel(*this, *Drop_Panel, d.Name, 3, d.Top, 378, d.Height, d.Caption);
    DesignFont(*label, d.Font, d.FontHeight);
    label->SetAlign(plat::TAlign::alTop);
    label->SetAlignWithMargins(true);
    label->SetAlignment(plat::TAlignment::taCenter);
    label->SetCursor(plat::TCursor::crHandPoint);
    label->OnClick = [this](plat::TObject* Sender) { Drop_PanelClick(Sender); };
    *d.Field = label;
  }
  Label1->SetAutoSize(false);
  Label1->SetLayout(plat::TTextLayout::tlBottom);
  // Where no installed font holds the open-file glyph (as under Wine), a downward arrow the font draws.
  Label1->SetCaption(String(1, lum::DrawableGlyph(Label1->Font(), lum::GlyphOpenFile)));
  Label4->SetVisible(false);
  Read_Error->SetAutoSize(false);
  Read_Error->SetWordWrap(true);
  Read_Error->SetVisible(false);

  OpenDialog1 = new plat::TOpenDialog(this);
  OpenDialog1->SetName(L"OpenDialog1");
  OpenDialog1->SetFilter(L"Any file|*");
  // The platform's default options: a typed path that does not exist reaches OpenFile like any other.
}

// ---- Start-up, close and intake ------------------------------------------------------------------------

namespace {

// What DragAcceptFiles does (the window's WS_EX_ACCEPTFILES style), without loading the shell's library
// before the first frame.
void AcceptDrops(HWND Window, bool Accept) {
  const LONG_PTR style = ::GetWindowLongPtrW(Window, GWL_EXSTYLE);
  const LONG_PTR wanted =
      Accept ? style | WS_EX_ACCEPTFILES : style & ~static_cast<LONG_PTR>(WS_EX_ACCEPTFILES);
  if (wanted != style) ::SetWindowLongPtrW(Window, GWL_EXSTYLE, wanted);
}

} // namespace

void TForm1::FormCreate(plat::TObject*) {
  FAcceptDrops = true;
  AcceptDrops(Handle(), true);
  ContextMenu = std::make_unique<TContextMenu>(*this);
  OnThemeChange = [this](plat::TObject* Sender, lum::FXThemeType Change, bool Dark, lum::TColor Accent) {
    FormThemeChange(Sender, Change, Dark, Accent);
  };
  FormThemeChange(this, lum::FXThemeType::Redraw, lum::ThemeManager->DarkTheme(),
                  lum::ThemeManager->AccentColor());
}

void TForm1::FormThemeChange(plat::TObject*, lum::FXThemeType, bool, lum::TColor) {
  ApplyLabelColors(this);
  // The result line keeps its designed colours in the light and dark themes; high contrast has only the
  // scheme's text colour.
  const TResultColors result =
      ResultLineColors(lum::ThemeManager->HighContrast(), lum::ThemeManager->SystemColor->ForeGround());
  Bit_1->Font().SetColor(result.File);
  Bit_2->Font().SetColor(result.Type);
  Label6->Font().SetColor(result.Name);
  if (Verdict_Text->Visible()) ShowVerdict(); // the caution colour of the new theme
}

void TForm1::FormCloseQuery(plat::TObject*, bool&) {
  FAcceptDrops = false;
  if (HandleAllocated()) AcceptDrops(Handle(), false);
}

void TForm1::CreateWnd() {
  lum::FXForm::CreateWnd();
  // A window made anew (after a change of style) is registered again.
  if (FAcceptDrops) AcceptDrops(Handle(), true);
  SendIcons();
}

void TForm1::SendIcons() {
  // The program's own icon in the title bar and the task switcher, at the sizes of the window's DPI
  // (shared resources, never destroyed).
  const HINSTANCE module = ::GetModuleHandleW(nullptr);
  for (const auto& [kind, metric] : {std::pair{ICON_BIG, SM_CXICON}, std::pair{ICON_SMALL, SM_CXSMICON}}) {
    const int size = plat::SystemMetricForDpi(metric, PixelsPerInch());
    if (HANDLE icon = ::LoadImageW(module, L"MAINICON", IMAGE_ICON, size, size, LR_SHARED))
      ::SendMessageW(Handle(), WM_SETICON, WPARAM(kind), reinterpret_cast<LPARAM>(icon));
  }
}

void TForm1::ApplyLabelColors(plat::TComponent* Component) {
  const lum::TColor Foreground = lum::ThemeManager->SystemColor->ForeGround();
  for (int i = 0; i < Component->ComponentCount(); ++i) {
    plat::TComponent* c = Component->Components(i);
    if (dynamic_cast<plat::TWinControl*>(c) != nullptr) ApplyLabelColors(c);
    if (auto* label = dynamic_cast<plat::TLabel*>(c); label != nullptr && label->Tag() != 1)
      label->Font().SetColor(Foreground);
  }
}

void TForm1::Drop_PanelClick(plat::TObject*) {
  if (OpenDialog1->Execute(HandleAllocated() ? Handle() : nullptr)) OpenFile(OpenDialog1->FileName());
}

void TForm1::KeyDown(WORD& Key, plat::TShiftState Shift) {
  if (Key == 'O' &&
      (Shift & (plat::ssCtrl | plat::ssAlt | plat::ssShift)) == (plat::ssCtrl | plat::ssShift)) {
    Key = 0;
    CheckAFolder(Handle()); // the folder window
    return;
  }
  // Ctrl+O picks a file from any view: after the first file the drop view, and its click, are gone.
  if (Key == 'O' && (Shift & (plat::ssCtrl | plat::ssAlt | plat::ssShift)) == plat::ssCtrl) {
    Key = 0;
    Drop_PanelClick(this);
    return;
  }
  // Ctrl+V opens a file copied in Explorer, or a path copied as text.
  if (Key == 'V' && (Shift & (plat::ssCtrl | plat::ssAlt | plat::ssShift)) == plat::ssCtrl) {
    Key = 0;
    PasteFile();
    return;
  }
  // Ctrl+Z takes the last rename back, as the link beside it does.
  if (Key == 'Z' && (Shift & (plat::ssCtrl | plat::ssAlt | plat::ssShift)) == plat::ssCtrl &&
      CanUndoRename()) {
    Key = 0;
    UndoRename();
    return;
  }
  lum::FXForm::KeyDown(Key, Shift);
}

void TForm1::WndProc(plat::TMessage& Message) {
  if (ContextMenu && WantsContextMenu(Message)) {
    const bool FromKeys = Message.Msg != WM_CONTEXTMENU || Message.LParam == -1;
    ContextMenu->Open(FromKeys ? -1 : GET_X_LPARAM(Message.LParam),
                      FromKeys ? -1 : GET_Y_LPARAM(Message.LParam));
    Message.Result = 0;
    return;
  }
  if (Message.Msg == OpenDialogMessage) {
    Drop_PanelClick(this);
    return;
  }
  if (Message.Msg == WM_PASTE) {
    PasteFile();
    return;
  }
  if (Message.Msg == WM_DROPFILES) {
    lum::FXForm::WndProc(Message);
    WMDropFiles(Message);
    Message.Result = 0;
    return;
  }
  lum::FXForm::WndProc(Message);
  // Back in the window (after moving files in Explorer, say): an Undo whose file has gone is not offered.
  if (Message.Msg == WM_ACTIVATE && LOWORD(Message.WParam) != WA_INACTIVE && Verdict_Text != nullptr &&
      Verdict_Text->Visible() && !FLastRename.From.empty())
    ShowVerdict();
  if (Message.Msg == WM_DPICHANGED) {
    // A new scale: the icons of its sizes, and the texts fitted again to the scaled room.
    SendIcons();
    RefitTexts();
  }
  if (Message.Msg == WM_PAINT && !FPainted) {
    FPainted = true;
    StartupMark("first paint");
  }
}

bool TForm1::WantsContextMenu(const plat::TMessage& Message) {
  switch (Message.Msg) {
  case WM_CONTEXTMENU:
    // A right click on the title bar keeps the system menu.
    return Message.LParam == -1 ||
           ::SendMessageW(Handle(), WM_NCHITTEST, 0, static_cast<LPARAM>(Message.LParam)) == HTCLIENT;
  case WM_KEYDOWN:
    return Message.WParam == VK_APPS;
  case WM_SYSKEYDOWN:
    return Message.WParam == VK_F10 && ::GetKeyState(VK_SHIFT) < 0;
  default:
    return false;
  }
}

void TForm1::WMDropFiles(plat::TMessage& Message) {
  std::vector<String> paths;
  {
    TFileCatcher catcher(reinterpret_cast<HDROP>(Message.WParam)); // finishes the drop on every way out
    const plat::TPoint p = catcher.DropPoint();
    const plat::TRect client = ClientRect();
    if (p.X >= 0 && p.Y >= 0 && p.X < client.Width() && p.Y < client.Height()) {
      const int count = catcher.FileCount();
      for (int i = 0; i < count; ++i)
        paths.push_back(catcher.GetFile(i));
    }
  }
  TIntakeChoice choice = ChooseFromPaths(paths, PathKindOf);
  // A drop already queued behind this one replaces its file at once: showing this one first would only
  // cost the main thread the work of a file never seen. Kept, in case the later drop holds no file.
  MSG later;
  if (!choice.Open.empty() && ::PeekMessageW(&later, Handle(), WM_DROPFILES, WM_DROPFILES, PM_NOREMOVE)) {
    FSupersededDrop = std::move(choice);
    return;
  }
  if (choice.Open.empty() && !FSupersededDrop.Open.empty()) choice = std::move(FSupersededDrop);
  FSupersededDrop = TIntakeChoice();
  TakeIn(choice);
}

void TForm1::TakeIn(const TIntakeChoice& Choice) {
  if (!Choice.Open.empty()) {
    OpenFile(Choice.Open);
    if (Choice.LeftOut > 0 && File_Analys->Visible()) {
      Intake_Note->SetCaption(LeftOutText(Choice.LeftOut));
      Intake_Note->Show();
      if (HandleAllocated()) plat::NotifyAccessible(EVENT_OBJECT_NAMECHANGE, Handle(), IntakeNotePart);
    }
  }
  // Without a file to open (folders, paths that do not exist) nothing changes on screen.
}

void TForm1::PasteFile() {
  const TClipboardPaths clipboard = ClipboardPaths(HandleAllocated() ? Handle() : nullptr);
  const std::vector<String>& copied = clipboard.Paths;
  if (clipboard.NotAPath) {
    // Said where it costs nothing on screen: beside the result on screen, or in the drop view.
    if (File_Analys->Visible()) {
      ShowFitted(Intake_Note, NotAPathText);
      Intake_Note->Show();
      if (HandleAllocated()) plat::NotifyAccessible(EVENT_OBJECT_NAMECHANGE, Handle(), IntakeNotePart);
    } else {
      ShowIntakeProblem(NotAPathText);
    }
    return;
  }
  if (copied.empty()) {
    ::MessageBeep(MB_ICONWARNING); // nothing on the clipboard names a file
    return;
  }
  // A path copied as text may be relative: it counts from the current folder, as on the command line.
  std::vector<String> paths;
  for (const String& path : copied)
    paths.push_back(FullPathOf(path));
  TakeIn(ChooseFromPaths(paths, PathKindOf));
}

void TForm1::OpenFirstExisting(const std::vector<String>& Paths) {
  std::vector<String> full;
  for (const String& given : Paths)
    full.push_back(FullPathOf(given));
  TakeIn(ChooseFromPaths(full, PathKindOf));
}

// ---- The flow --------------------------------------------------------------------------------------------

void TForm1::OpenFile(const String& AFileName) {
  FileName.Set(AFileName);
  // A device's name, a pipe: something is there, but never a file to read; said at once, as a failed read.
  if (const String special = SpecialPathReason(AFileName); !special.empty()) {
    ShowReadError(AFileName, special);
    return;
  }
  // A folder or a path that does not exist changes nothing on screen: the view, the result on its way
  // and the file the menu and the links act on (ShownFile) stay as they were.
  if (!plat::FileExists(AFileName)) return;
  // Nothing of the previous file may show beside the new name, so every piece of it goes in this one
  // change, before anything that could let a paint or a hand-over in: its tooltip (a cut name or
  // description shown whole), its result lines, the read-error view. The analysis starts here too, so a
  // hand-over of the previous file that still arrives is refused as stale.
  TakeName(AFileName);
  ResetOpen();
  Label4->Hide();
  Read_Error->Hide();
  Intake_Note->Hide();
  ShowNameLines();
  LoadFile();
  ShowShellIcon();
  StartupMark("shell icon");
  Drop_Panel->Hide();
  File_Analys->Show();
}

void TForm1::ResetOpen() {
  Label6->SetCaption(L"Unknown");
  ShowFitted(Label7, L"Unknown");
  for (plat::TControl* c : {static_cast<plat::TControl*>(Label6), static_cast<plat::TControl*>(Bit_1),
                            static_cast<plat::TControl*>(Bit_2)}) {
    c->SetHint(String());
    c->SetShowHint(false);
  }
  // The last rename stays: it is offered again when its file shows again.
  FVerdictProblem.clear();
  FFix = {};
  Precise_Text->Hide();
  Verdict_Glyph->Hide();
  Verdict_Text->Hide();
  Verdict_Action->Hide();
  Verdict_Note->Hide();
  File_Loaded->Hide();
  File_Loading->Show();
}

void TForm1::LoadFile() {
  if (!FWork->Start(FileName.Get(), Detector)) return; // the pausing worker takes this file
  // The worker holds the shared slot and a weak reference, never the window itself: a window closed
  // while it runs is not touched, and its result is dropped.
  auto work = FWork;
  const plat::TComponentRef self(this);
  TForm1* const window = this;
  TWorkCounters& counters = work->Counters;
  const int alive = ++counters.Alive;
  for (int peak = counters.PeakAlive;
       alive > peak && !counters.PeakAlive.compare_exchange_weak(peak, alive);) {
  }
  plat::TThread::CreateAnonymousThread([work, self, window] {
    const plat::TScopeExit leave([&alive = work->Counters.Alive]() noexcept { --alive; });
    TAnalysis result;
    std::uint64_t generation = 0;
    std::function<vex::TIdentity(const String&)> detect;
    // The file on screen after the pause: a file that arrived meanwhile is the one analysed.
    if (!work->TakeAfterPause(result.Path, generation, detect)) return;
    try {
      result.Identity = detect(result.Path);
    } catch (...) {
      result.Failed = true;
      result.Reason = vex::ReadFailureReason(std::current_exception());
    }
    if (!work->IsCurrent(generation)) return; // a later file is on screen: nothing to hand over
    if (!result.Failed) result.Icon = LoadIcon(result.Path);
    if (!work->IsCurrent(generation)) return;
    ++work->Counters.HandOversQueued;
    plat::TThread::Synchronize(self, [&] {
      ++work->Counters.HandOversRun;
      window->AnalysisDone(generation, result);
    });
  })->Start();
}

std::unique_ptr<plat::TPngImage> TForm1::LoadIcon(const String& AFileName) {
  if (vex::ShownExtension(AFileName) != L"exe") return nullptr; // "EXE" and "Exe" keep the shell's icon
  try {
    auto png = std::make_unique<plat::TPngImage>();
    vex::GetAssociatedIconPng(AFileName, *png, 0);
    return png;
  } catch (const std::exception&) {
    return nullptr; // the shell's icon stays
  }
}

void TForm1::AnalysisDone(std::uint64_t Generation, TAnalysis& Result) {
  if (!FWork->IsCurrent(Generation)) return; // a later file is on screen: this result is not its
  if (Result.Failed) {
    ShowReadError(Result.Path, Result.Reason);
    return;
  }
  FileType.Set(Result.Identity.FileType);
  Identity.Set(Result.Identity);
  // The renamed file read as something else since: that rename is not taken back by this result.
  if (Result.Path == FLastRename.To && Result.Identity.Format != FLastRename.Format)
    FLastRename = TLastRename();
  if (Result.Icon) {
    try {
      File_Type->Picture().SetGraphic(Result.Icon.get());
    } catch (const std::exception&) {
      // The shell's icon stays.
    }
  }
  FileLoaded();
}

void TForm1::FileLoaded() {
  // The verdict on the name, once per result: the line, the menu and a rename all read this one.
  FFix = vex::ExtensionFixOf(std::filesystem::path(FShownFile), Identity.Get());
  ShowResult();
  File_Loaded->Show();
  File_Loading->Hide();
  // Screen readers announce the result as it appears.
  if (HandleAllocated()) plat::NotifyAccessible(EVENT_OBJECT_NAMECHANGE, Handle(), ResultPart);
  StartupMark("result");
}

vex::TIdentity TForm1::ShownIdentity() {
  vex::TIdentity identity = Identity.Get();
  if (const vex::TFileType type = FileType.Get(); identity.Format == nullptr || identity.FileType != type) {
    identity = vex::TIdentity();
    identity.FileType = type;
    identity.Format = &vex::FormatOfFileType(type);
  }
  return identity;
}

void TForm1::ShowResult() {
  const vex::TIdentity identity = ShownIdentity();
  // The result line is the signature table's answer as it stands ("Unknown" for text); the catalogue's
  // more precise answer has a line of its own below the description.
  const vex::TFileType type = FileType.Get();
  Label6->SetCaption(vex::ResultLineName(type));
  PlaceDescription();
  ShowFitted(Label7, vex::ResultLineDescription(type));
  const String precise = vex::PreciseAnswer(identity);
  // The tooltip says why: the bytes that matched, or the rule. It goes with the precise answer where there
  // is one, else with the result line it explains.
  const String evidence = vex::EvidenceText(identity.Evidence);
  const String resultHint = precise.empty() ? evidence : String();
  for (plat::TControl* c : {static_cast<plat::TControl*>(Label6), static_cast<plat::TControl*>(Bit_1),
                            static_cast<plat::TControl*>(Bit_2)}) {
    c->SetHint(resultHint);
    c->SetShowHint(!resultHint.empty());
  }
  if (!resultHint.empty()) {
    Label7->SetHint(Label7->ShowHint() ? Label7->Hint() + L"\n" + resultHint : resultHint);
    Label7->SetShowHint(true);
  }
  if (precise.empty()) {
    Precise_Text->Hide();
  } else {
    ShowFitted(Precise_Text, L"Identified as: " + precise);
    const String whole = L"Identified as: " + precise;
    const String hint = Precise_Text->Caption() != whole
                            ? whole + (evidence.empty() ? String() : L"\n" + evidence)
                            : evidence;
    Precise_Text->SetHint(hint);
    Precise_Text->SetShowHint(!hint.empty());
    Precise_Text->Show();
  }
  PlaceVerdictRows();
  ShowVerdict();
}

void TForm1::PlaceVerdictRows() {
  // Design units at the window's own DPI: the rows move after the DPI scaled them.
  const auto scaled = [this](int Value) { return ::MulDiv(Value, PixelsPerInch(), plat::USER_DEFAULT_DPI); };
  const int top = Precise_Text->Visible() ? kPreciseTop + kRowHeight : kPreciseTop;
  Verdict_Glyph->SetTop(scaled(top));
  Verdict_Text->SetTop(scaled(top));
  Verdict_Action->SetTop(scaled(top + kRowHeight));
  Verdict_Note->SetTop(scaled(top + kRowHeight));
}

void TForm1::RefitTexts() {
  // Only a read error has a name to fit again (its "cannot be read" line shows with it alone).
  if (Read_Error->Visible() && Label4->Visible()) ShowReadError(FReadError.first, FReadError.second);
  if (!File_Analys->Visible()) return;
  ShowNameLines();
  if (File_Loaded->Visible()) ShowResult();
}

plat::TColor TForm1::ResultBackground() {
  // The result panels show the theme's background. Asked of the theme rather than of the panels: the form
  // hears of a theme change before its panels take the new colours.
  return lum::ThemeManager->SystemColor->BackGround();
}

plat::TColor TForm1::CautionColor(bool Dark, plat::TColor Background) {
  if (lum::ThemeManager->HighContrast()) return lum::ThemeManager->HighContrastColors().WindowText;
  return app::CautionColor(Dark, Background);
}

String TForm1::FitNameInSentence(const plat::TFont& Font, int Room, const String& Before, const String& Name,
                                 const String& After) {
  const TLineWidth width(Font);
  return plat::FitNameInSentence(Before, Name, After, Room, std::cref(width)).Text;
}

plat::TFittedText TForm1::FitLine(const plat::TFont& Font, int Room, const String& Text,
                                  plat::TEllipsis Kind) {
  const TLineWidth width(Font);
  return plat::FitText(Text, Room, Kind, std::cref(width));
}

int TForm1::TextRoom(const plat::TControl& Label) const {
  // The content column ends with the result panel, whichever panel the label sits in; the drop view's
  // labels span their own width.
  int right = Label.Left() + Label.Width();
  if (Label.Parent() == File_Loaded)
    right = File_Loaded->ClientWidth();
  else if (Label.Parent() == File_Analys)
    right = File_Loaded->Left() + File_Loaded->Width();
  else
    return Label.Width();
  int room = std::max(right - Label.Left(), 0);
  // A label of fixed size shows no more than its own width: a text fitted to more would lose its end,
  // "…" included, to the label's edge.
  if (const auto* label = dynamic_cast<const plat::TLabel*>(&Label); label != nullptr && !label->AutoSize())
    room = std::min(room, label->Width());
  return room;
}

void TForm1::PlaceDescription() {
  // The caption's width does not scale with the DPI as its font's height does (hinting, rounding): placed
  // from the designed position alone, the gap grew from 7 px at 96 DPI to 15 px at 144.
  const int gap = plat::ScaleValue(DescriptionGap, PixelsPerInch(), plat::USER_DEFAULT_DPI);
  Label7->SetLeft(Label5->Left() + Label5->Width() + gap);
}

bool TForm1::CanUndoRename() const {
  // Only for the renamed file itself, as it was read when it was renamed.
  return !FLastRename.From.empty() && FShownFile == FLastRename.To &&
         Identity.Get().Format == FLastRename.Format;
}

vex::TExtensionFix TForm1::PendingFix() {
  if (!File_Analys->Visible() || !File_Loaded->Visible() || CanUndoRename()) return {};
  if (FFix.Needed && !NameRefusal(FFix).empty()) return {}; // a rename that cannot work is not offered
  return FFix;
}

void TForm1::ShowVerdict() {
  const vex::TIdentity identity = Identity.Get();
  const String path = FShownFile;
  const vex::TExtensionFix& fix = FFix;
  const bool renamed = CanUndoRename();
  if (!renamed && !fix.Needed) {
    Verdict_Glyph->Hide();
    Verdict_Text->Hide();
    Verdict_Action->Hide();
    Verdict_Note->Hide();
    return;
  }
  const bool dark = lum::ThemeManager->DarkTheme();
  const plat::TColor caution = CautionColor(dark, ResultBackground());
  const bool problem = !FVerdictProblem.empty();
  const int textRoom = TextRoom(*Verdict_Text);
  const int linkRoom = TextRoom(*Verdict_Action);

  // A link is offered only where it can work; where it cannot, the note in its place says why.
  String text, hint, link, linkHint, note;
  if (renamed) {
    // The rename's outcome: the old name is what a person may want back.
    const vex::TSentence from = vex::RenamedFromSentence(std::filesystem::path(FLastRename.From));
    text = FitNameInSentence(Verdict_Text->Font(), textRoom, from.Before, from.Name, from.After);
    hint = from.Whole();
    if (plat::FileExists(path)) {
      link = vex::kUndoLink;
      linkHint = vex::kUndoHint;
    } else {
      note = vex::CannotUndoNote(std::filesystem::path(path));
    }
  } else {
    const vex::TSentence named = vex::NamedButSentence(fix, vex::ContentPhrase(identity));
    if (fix.Extension.empty()) {
      text = named.Whole();
    } else {
      text = FitNameInSentence(Verdict_Text->Font(), textRoom, named.Before, named.Name, named.After);
      hint = named.Whole();
    }
    if (const String refusal = NameRefusal(fix); !refusal.empty()) {
      note = vex::CannotRenameNote(refusal);
    } else {
      // The new name cut in its middle, so that its extension always shows.
      const vex::TSentence to = vex::RenameToSentence(fix.Target);
      link = FitNameInSentence(Verdict_Action->TextFont(), linkRoom - 2 * Verdict_Action->Padding(),
                               to.Before, to.Name, to.After);
      linkHint = to.Whole();
    }
  }
  if (problem) {
    text = FVerdictProblem;
    hint = FVerdictProblem;
  }
  Verdict_Glyph->SetCaption(
      String(1, lum::DrawableGlyph(Verdict_Glyph->Font(),
                                   renamed && !problem ? lum::GlyphCheckMark : lum::GlyphWarning)));
  const plat::TColor color = renamed && !problem ? lum::ThemeManager->SystemColor->ForeGround() : caution;
  Verdict_Glyph->Font().SetColor(color);
  Verdict_Text->Font().SetColor(color);
  Verdict_Note->Font().SetColor(caution);
  ShowFitted(Verdict_Text, text);
  if (!hint.empty() && hint != Verdict_Text->Caption()) {
    Verdict_Text->SetHint(hint);
    Verdict_Text->SetShowHint(true);
    Verdict_Text->SetHintStays(true);
  }
  if (!link.empty()) {
    Verdict_Action->SetCaption(link);
    // Its hint only where it adds something: the whole name of a cut one, what Undo does.
    Verdict_Action->SetHint(linkHint);
    Verdict_Action->SetShowHint(linkHint != link);
    Verdict_Action->SetWidth(std::min(Verdict_Action->TextWidth(), linkRoom));
  }
  Verdict_Action->SetVisible(!link.empty());
  if (!note.empty()) ShowFitted(Verdict_Note, note);
  Verdict_Note->SetVisible(!note.empty());
  Verdict_Glyph->Show();
  Verdict_Text->Show();
}

void TForm1::ShowName(const String& Path) {
  FileName.Set(Path);
  TakeName(Path);
  ShowNameLines();
  ShowShellIcon();
  // The same result under another name: its verdict is the new name's.
  FFix = vex::ExtensionFixOf(std::filesystem::path(FShownFile), Identity.Get());
}

void TForm1::TakeName(const String& Path) {
  FShownFile = Path;
  FileExtension.Set(vex::ShownExtension(Path));
  plat::Application->CancelHint();
}

void TForm1::ShowNameLines() {
  ShowFitted(File_Name, plat::ExtractFileName(FShownFile), plat::TEllipsis::Middle);
  ShowFitted(File_Ext, L"File Type: " + plat::AnsiUpperCase(FileExtension.Get()) + L" file");
}

void TForm1::ShowShellIcon() {
  const std::unique_ptr<plat::TIcon> icon = vex::GetFileIcon(L"." + FileExtension.Get(), true);
  File_Type->Picture().SetGraphic(icon.get());
}

void TForm1::ShowChanged(const String& Path, const String& Note) {
  // What the result on screen said is no longer true: the file is read again and shown as it is now.
  OpenFile(Path);
  if (!File_Analys->Visible() || FShownFile != Path) return;
  ShowFitted(Intake_Note, Note);
  Intake_Note->Show();
  if (HandleAllocated()) plat::NotifyAccessible(EVENT_OBJECT_NAMECHANGE, Handle(), IntakeNotePart);
}

void TForm1::RenameFile() {
  const vex::TExtensionFix fix = PendingFix();
  if (!fix.Needed) return;
  const String from = FShownFile;
  try {
    // Read again first: a file changed since its result showed is not renamed by that result.
    vex::RenameIdentified(std::filesystem::path(from), fix.Target, Identity.Get());
  } catch (const vex::ERenameError& e) {
    if (e.Kind() == vex::TRenameFailure::Changed) {
      ShowChanged(from, vex::kChangedSinceReadNote);
      return;
    }
    FVerdictProblem = vex::NotRenamedProblem(e.Message());
    ShowVerdict();
    return;
  }
  FVerdictProblem.clear();
  FLastRename = {from, fix.Target.native(), Identity.Get().Format};
  ShowName(fix.Target.native());
  ShowVerdict();
}

void TForm1::UndoRename() {
  if (!CanUndoRename()) return;
  const String now = FShownFile;
  try {
    vex::RenameIdentified(std::filesystem::path(now), std::filesystem::path(FLastRename.From),
                          Identity.Get());
  } catch (const vex::ERenameError& e) {
    if (e.Kind() == vex::TRenameFailure::Changed) {
      FLastRename = TLastRename();
      ShowChanged(now, L"Not undone: it changed since it was read");
      return;
    }
    FVerdictProblem = L"Not undone: " + e.Message();
    ShowVerdict();
    return;
  }
  const String old = FLastRename.From;
  FLastRename = TLastRename();
  FVerdictProblem.clear();
  ShowName(old);
  ShowVerdict();
}

void TForm1::ShowFitted(plat::TLabel* Label, const String& Text, plat::TEllipsis Kind) {
  const plat::TFittedText fitted = FitLine(Label->Font(), TextRoom(*Label), Text, Kind);
  Label->SetCaption(fitted.Text);
  Label->SetHint(fitted.Cut ? Text : String());
  Label->SetShowHint(fitted.Cut);
  Label->SetHintStays(fitted.Cut);
}

void TForm1::ShowReadError(const String& Path, const String& Reason) {
  // The reason is what the user needs: it shows whole, on lines of its own, and only the name is cut
  // (in its middle, so its extension stays) to fit its line.
  FReadError = {Path, Reason};
  const String name = plat::ExtractFileName(Path);
  const TLineWidth width(Read_Error->Font());
  const plat::TFittedText line =
      plat::FitText(name, Read_Error->Width() - width(L"\"\""), plat::TEllipsis::Middle, std::cref(width));
  ShowOnDropView(L"\"" + line.Text + L"\"\n" + Reason, line.Cut ? name : String(), true);
}

void TForm1::ShowIntakeProblem(const String& Text) {
  ShowOnDropView(Text, String(), false);
}

void TForm1::ShowOnDropView(const String& Text, const String& Hint, bool ReadError) {
  FWork->Supersede();
  plat::Application->CancelHint();
  Read_Error->SetCaption(Text);
  Read_Error->SetHint(Hint);
  Read_Error->SetShowHint(!Hint.empty());
  Read_Error->SetHintStays(!Hint.empty());
  // As tall as its lines: a reason longer than a line wraps and stays whole.
  Read_Error->SetHeight(std::max(Read_Error->MeasureText(Read_Error->Width()).Height(),
                                 plat::ScaleValue(ReadErrorHeight, PixelsPerInch(), plat::USER_DEFAULT_DPI)));
  Label4->SetVisible(ReadError);
  Read_Error->Show();
  File_Analys->Hide();
  Drop_Panel->Show();
  if (HandleAllocated()) plat::NotifyAccessible(EVENT_OBJECT_NAMECHANGE, Handle(), ReadErrorPart);
}

} // namespace app

// The main window without a mouse and without sight, under Wine: the tree a screen reader reads (oleacc,
// as a client calls it), the keyboard's way to the dialog, pasting a file, what the window says about
// paths it does not open, and the Explorer verb in the registry.

#include "app/AccessibleWindow.h"
#include "app/Drop_testutil.h"
#include "app/ExplorerMenu.h"
#include "app/RavovudeUI.h"
#include "platform/win32/Forms_testutil.h"
#include "platform/win32/SysWin.h"
#include "theme/Lum.ThemeManager.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <oleacc.h>
#include <shellapi.h>
#include <shlobj.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

namespace {

namespace fs = std::filesystem;
using app::TForm1;
using plat::test::PumpUntil;

// Sixteen bytes that stop right after the IHDR chunk's type, with no image data behind them. The
// tests count on this much being enough for the result line to name the file a png.
const std::vector<std::uint8_t> kPng = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A,
                                        0,    0,    0,    0x0D, 'I',  'H',  'D',  'R'};

// A client's view of an object: what Narrator or NVDA would ask.
struct TClientView {
  // Stays null when the window gives no object. The methods below use it without a check, so a
  // test has to assert that it is not null before calling them.
  IAccessible* Object = nullptr;
  // The call sends WM_GETOBJECT to the window, so the answer comes from the window's own
  // procedure, as it would for a real client. The reference that comes back belongs to this struct
  // until the destructor releases it.
  explicit TClientView(HWND Window) {
    ::AccessibleObjectFromWindow(Window, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                 reinterpret_cast<void**>(&Object));
  }
  ~TClientView() {
    if (Object) Object->Release();
  }
  // A copy would hold the same pointer without a reference of its own, and the second destructor
  // would release it once too often.
  TClientView(const TClientView&) = delete;
  TClientView& operator=(const TClientView&) = delete;

  // Wraps a child id in the VT_I4 VARIANT that IAccessible methods take. CHILDID_SELF, which is 0,
  // means the object itself; the parts count from 1.
  static VARIANT Child(long Id) {
    VARIANT V;
    ::VariantInit(&V);
    V.vt = VT_I4;
    V.lVal = Id;
    return V;
  }
  long Count() const {
    // Starts at -1 so that a failed call cannot be mistaken for an object with no children.
    long N = -1;
    EXPECT_EQ(Object->get_accChildCount(&N), S_OK);
    return N;
  }
  // One path for the getters that share this signature. Any result but S_OK gives an empty string,
  // so an error and a missing text look alike here; a test that cares about the code calls the
  // getter on Object directly.
  std::wstring Text(HRESULT (STDMETHODCALLTYPE IAccessible::*Get)(VARIANT, BSTR*), long Id) const {
    BSTR B = nullptr;
    std::wstring Out;
    // The length comes from the BSTR itself, not from a search for a terminator. SysFreeString
    // accepts null, so the free that follows needs no condition.
    if ((Object->*Get)(Child(Id), &B) == S_OK && B) Out.assign(B, ::SysStringLen(B));
    ::SysFreeString(B);
    return Out;
  }
  std::wstring Name(long Id) const { return Text(&IAccessible::get_accName, Id); }
  std::wstring Shortcut(long Id) const { return Text(&IAccessible::get_accKeyboardShortcut, Id); }
  std::wstring Action(long Id) const { return Text(&IAccessible::get_accDefaultAction, Id); }
  long Role(long Id) const {
    VARIANT V;
    EXPECT_EQ(Object->get_accRole(Child(Id), &V), S_OK);
    // The interface allows a role to be returned as a string too; anything that is not a number
    // becomes -1, which matches no ROLE_SYSTEM constant.
    return V.vt == VT_I4 ? V.lVal : -1;
  }
  long State(long Id) const {
    VARIANT V;
    EXPECT_EQ(Object->get_accState(Child(Id), &V), S_OK);
    return V.vt == VT_I4 ? V.lVal : -1;
  }
  // Hands back the raw HRESULT, because the tests tell S_OK from DISP_E_MEMBERNOTFOUND, the answer
  // of a part without an action.
  HRESULT DoDefault(long Id) const { return Object->accDoDefaultAction(Child(Id)); }
};

// The accessibility events raised in this process while it lives (out of context: delivered while pumping).
struct TEventWatch {
  struct TSeen {
    DWORD Event;
    HWND Window;
    LONG Child;
  };
  // Static because a WinEvent callback gets no user pointer through which it could find its watch.
  // All watches therefore share one list, and starting a second one empties what the first has
  // collected.
  static inline std::vector<TSeen> Seen;
  HWINEVENTHOOK Hook;
  TEventWatch() {
    // Cleared before the hook is set, so events recorded by an earlier test cannot satisfy this
    // one.
    Seen.clear();
    // Limited to this process but not to one thread (the 0). No module handle is needed, since an
    // out-of-context callback is not loaded into other processes.
    Hook = ::SetWinEventHook(EVENT_MIN, EVENT_MAX, nullptr, &Record, ::GetCurrentProcessId(), 0,
                             WINEVENT_OUTOFCONTEXT);
  }
  ~TEventWatch() {
    if (Hook) ::UnhookWinEvent(Hook);
  }
  TEventWatch(const TEventWatch&) = delete;
  TEventWatch& operator=(const TEventWatch&) = delete;
  // Runs on the thread that set the hook, while that thread handles messages, so Seen needs no
  // lock. It also means that nothing arrives until the test pumps.
  static void CALLBACK Record(HWINEVENTHOOK, DWORD Event, HWND Window, LONG Object, LONG Child, DWORD,
                              DWORD) {
    // Events for other object ids, such as the caret, the cursor or the window frame, are dropped;
    // the child ids the tests compare belong to the client object.
    if (Object == OBJID_CLIENT) Seen.push_back({Event, Window, Child});
  }
  // Asks only whether a matching event has arrived at some point. Order and repeats do not count,
  // so a further event of the same kind does no harm.
  static bool Saw(DWORD Event, HWND Window, LONG Child) {
    for (const TSeen& S : Seen)
      if (S.Event == Event && S.Window == Window && S.Child == Child) return true;
    return false;
  }
};

bool PutOnClipboard(UINT Format, const void* Data, std::size_t Bytes) {
  if (!::OpenClipboard(nullptr)) return false;
  ::EmptyClipboard();
  // The clipboard takes only moveable global memory. Once SetClipboardData succeeds the system
  // owns the block, which is why it is not freed here.
  HGLOBAL Memory = ::GlobalAlloc(GMEM_MOVEABLE, Bytes);
  std::memcpy(::GlobalLock(Memory), Data, Bytes);
  ::GlobalUnlock(Memory);
  const bool Done = ::SetClipboardData(Format, Memory) != nullptr;
  ::CloseClipboard();
  return Done;
}

bool PutText(const std::wstring& Text) {
  // The extra character is the terminator: readers of CF_UNICODETEXT find the end of the text by
  // it.
  return PutOnClipboard(CF_UNICODETEXT, Text.c_str(), (Text.size() + 1) * sizeof(wchar_t));
}

// Files as Explorer's Copy puts them: a DROPFILES block.
bool PutFiles(const std::vector<std::wstring>& Paths) {
  std::wstring List;
  for (const std::wstring& P : Paths)
    List += P + L'\0';
  // Every path already ends in a null and this one more ends the list: A and B become A\0B\0\0.
  // Without it a reader would run on past the block.
  List += L'\0';
  std::vector<std::uint8_t> Block(sizeof(DROPFILES) + List.size() * sizeof(wchar_t));
  auto* Head = reinterpret_cast<DROPFILES*>(Block.data());
  // The offset from the start of the block to the first path; the list follows the header
  // directly. fWide tells the reader that the characters are UTF-16.
  Head->pFiles = sizeof(DROPFILES);
  Head->fWide = TRUE;
  std::memcpy(Block.data() + sizeof(DROPFILES), List.data(), List.size() * sizeof(wchar_t));
  return PutOnClipboard(CF_HDROP, Block.data(), Block.size());
}

// Changes the calling thread's key table, which GetKeyState reads, around a sent message. The key
// must be sent and not posted: the window then handles it before the old table is put back, while
// a posted one would be handled later without Ctrl.
void PressWithCtrl(HWND Window, WORD Key) {
  BYTE Keys[256], Ctrl[256];
  ::GetKeyboardState(Keys);
  std::memcpy(Ctrl, Keys, sizeof Keys);
  // 0x80 is the bit for a key that is down. Both the general and the left Ctrl are set, as a real
  // press of the left key would leave them.
  Ctrl[VK_CONTROL] = Ctrl[VK_LCONTROL] = 0x80;
  ::SetKeyboardState(Ctrl);
  ::SendMessageW(Window, WM_KEYDOWN, Key, 0);
  ::SetKeyboardState(Keys);
}

// Cancels the open dialog once it shows; tells whether one did.
class TDialogCloser {
public:
  // Works on a thread of its own because the test's thread is held in the dialog's modal loop
  // until the dialog closes. Create it before the step that opens the dialog. It looks every 10
  // ms, at most 500 times, so it gives up after roughly five seconds.
  TDialogCloser()
      : FThread([this] {
          const DWORD Self = ::GetCurrentProcessId();
          for (int I = 0; I < 500 && !Shown; ++I) {
            ::Sleep(10);
            for (HWND W = ::FindWindowW(L"#32770", nullptr); W;
                 W = ::FindWindowExW(nullptr, W, L"#32770", nullptr)) {
              DWORD Pid = 0;
              ::GetWindowThreadProcessId(W, &Pid);
              // #32770 is the class of every standard dialog on the desktop, so the process id is
              // compared too; otherwise another program's dialog could be cancelled.
              if (Pid == Self && ::IsWindowVisible(W)) {
                Shown = true;
                ::PostMessageW(W, WM_COMMAND, IDCANCEL, 0);
                break;
              }
            }
          }
        }) {}
  // A std::thread destroyed while still joinable ends the process, so the wait also happens when a
  // failed assertion leaves the test early.
  ~TDialogCloser() { Join(); }
  TDialogCloser(const TDialogCloser&) = delete;
  TDialogCloser& operator=(const TDialogCloser&) = delete;
  // Blocks until the dialog has been cancelled or the search has run out, without pumping
  // messages. Calling it again is harmless: the joined thread is skipped and the same answer comes
  // back.
  bool Join() {
    if (FThread.joinable()) FThread.join();
    return Shown;
  }
  // Must stay declared above FThread. Members are initialised in the order of their declaration,
  // and the thread starts reading this flag as soon as it is built.
  std::atomic<bool> Shown{false};

private:
  std::thread FThread;
};

class Accessible : public ::testing::Test {
protected:
  // COM and the application are set up once for the whole suite, while the form and its directory
  // are made anew for each test.
  static void SetUpTestSuite() {
    ::CoInitialize(nullptr);
    plat::Application->Initialize();
  }
  static void TearDownTestSuite() { ::CoUninitialize(); }

  void SetUp() override {
    std::random_device Rd;
    // The random number keeps test runs that share a temp directory out of each other's files.
    FDir = fs::temp_directory_path() / ("sigrove-access-" + std::to_string(Rd()));
    fs::create_directories(FDir);
    Form.reset(new TForm1(nullptr));
    Form->DoCreate();
    Form->Show();
    PumpUntil([&] { return Form->Showing(); });
    // The pointer rests away from where menus open: a menu under it would follow the pointer's row.
    plat::Screen->SetCursorPos(plat::TPoint(1, 1));
  }
  void TearDown() override {
    // The form goes first and the queue is pumped before the directory is removed, so the files
    // are deleted only after the window that opened them is gone. The error code keeps a failed
    // removal from throwing.
    Form.reset();
    plat::test::PumpFor(50);
    std::error_code Ignored;
    fs::remove_all(FDir, Ignored);
  }
  std::wstring Write(const std::wstring& Name, const std::vector<std::uint8_t>& Data) {
    const fs::path P = FDir / Name;
    // The stream is a temporary that closes at the end of this statement, so the bytes are written
    // out before the path is handed to a form.
    std::ofstream(P, std::ios::binary)
        .write(reinterpret_cast<const char*>(Data.data()), std::streamsize(Data.size()));
    return P.wstring();
  }
  // Both labels have to be visible; one of them alone does not count as a finished result.
  bool ShowsResult() const { return Form->File_Analys->Visible() && Form->File_Loaded->Visible(); }
  // OpenFile returns before the result is on screen, and the result appears only while messages
  // are handled. Waiting without pumping would never see it.
  bool WaitForResult() {
    return PumpUntil([&] { return ShowsResult(); }, 5000);
  }
  // Removes a posted message of the form from the queue; true when one was there.
  bool TakePosted(UINT Msg, WPARAM W) {
    // The filter lets through just this message number. Messages of that number with another
    // wParam are removed and dropped on the way. A match is taken out without being dispatched, so
    // a close or minimise command found here never takes effect.
    MSG M;
    while (::PeekMessageW(&M, Form->Handle(), Msg, Msg, PM_REMOVE))
      if (M.wParam == W) return true;
    return false;
  }

  fs::path FDir;
  std::unique_ptr<TForm1> Form;
};

TEST_F(Accessible, TheDropViewReadsAsNamedButtonsAndTexts) {
  TClientView View(Form->Handle());
  ASSERT_NE(View.Object, nullptr) << "the window answers WM_GETOBJECT";
  // The last enumerator doubles as the number of parts: counting starts at 1, so VerdictLinkPart
  // is 12. The count holds in every view because parts that are not on screen are still listed.
  EXPECT_EQ(View.Count(), app::VerdictLinkPart);
  EXPECT_EQ(View.Name(CHILDID_SELF), L"Sigrove");
  EXPECT_EQ(View.Role(CHILDID_SELF), ROLE_SYSTEM_CLIENT);

  struct TPart {
    long Id;
    const wchar_t* Name;
    long Role;
    bool Shown;
  };
  for (const TPart& P :
       {TPart{app::MinimizeButtonPart, L"Minimize", ROLE_SYSTEM_PUSHBUTTON, true},
        TPart{app::CloseButtonPart, L"Close", ROLE_SYSTEM_PUSHBUTTON, true},
        TPart{app::CaptionPart, L"Sigrove", ROLE_SYSTEM_STATICTEXT, true},
        TPart{app::DropAreaPart, L"Open a file\u2026", ROLE_SYSTEM_PUSHBUTTON, true},
        TPart{app::ProgressPart, L"Loading file byte data...", ROLE_SYSTEM_PROGRESSBAR, false}}) {
    SCOPED_TRACE(P.Id);
    EXPECT_EQ(View.Name(P.Id), P.Name);
    EXPECT_EQ(View.Role(P.Id), P.Role);
    // Compares the absence of the invisible bit with Shown, so other state bits, such as
    // focusable, may be set freely.
    EXPECT_EQ((View.State(P.Id) & STATE_SYSTEM_INVISIBLE) == 0, P.Shown);
  }
  EXPECT_EQ(View.Shortcut(app::DropAreaPart), L"Ctrl+O");
  EXPECT_EQ(View.Action(app::MinimizeButtonPart), L"Press");
  for (long Id :
       {app::FileNamePart, app::ExtensionPart, app::ResultPart, app::ReadErrorPart, app::VerdictLinkPart})
    EXPECT_NE(View.State(Id) & STATE_SYSTEM_INVISIBLE, 0) << Id;
  // One past the last part, here 13. The getter is called directly because Text would turn the
  // refusal into an empty string.
  VARIANT Bad = TClientView::Child(app::VerdictLinkPart + 1);
  BSTR Name = nullptr;
  EXPECT_EQ(View.Object->get_accName(Bad, &Name), E_INVALIDARG);

  // The caption strip's own window answers for its buttons (a reader's hit test lands there).
  ASSERT_NE(Form->TitleBarPanel(), nullptr);
  TClientView Bar(Form->TitleBarPanel()->Handle());
  ASSERT_NE(Bar.Object, nullptr);
  EXPECT_EQ(Bar.Role(CHILDID_SELF), ROLE_SYSTEM_TITLEBAR);
  EXPECT_EQ(Bar.Name(CHILDID_SELF), L"Sigrove");
  // This window numbers its own children from 1, apart from the main window's parts.
  ASSERT_EQ(Bar.Count(), 2) << "no maximise button on this window";
  EXPECT_EQ(Bar.Name(1), L"Minimize");
  EXPECT_EQ(Bar.Name(2), L"Close");
  EXPECT_EQ(Bar.Role(2), ROLE_SYSTEM_PUSHBUTTON);

  // The drop area's own window tells the same when it has the focus.
  TClientView Own(Form->Drop_Panel->Handle());
  ASSERT_NE(Own.Object, nullptr);
  EXPECT_EQ(Own.Name(CHILDID_SELF), L"Open a file\u2026");
  EXPECT_EQ(Own.Role(CHILDID_SELF), ROLE_SYSTEM_PUSHBUTTON);
}

TEST_F(Accessible, DefaultActionsArePostedNeverRunInsideTheCall) {
  TClientView View(Form->Handle());
  ASSERT_NE(View.Object, nullptr);
  struct TCase {
    long Id;
    UINT Msg;
    WPARAM W;
  };
  for (const TCase& C : {TCase{app::MinimizeButtonPart, WM_SYSCOMMAND, SC_MINIMIZE},
                         TCase{app::CloseButtonPart, WM_SYSCOMMAND, SC_CLOSE},
                         TCase{app::DropAreaPart, app::OpenDialogMessage, 0}}) {
    SCOPED_TRACE(C.Id);
    // Success only says that the command was queued. TakePosted then proves that it was and also
    // removes it; left in the queue, the close command would act at the next pump and end the form
    // the following cases need.
    EXPECT_EQ(View.DoDefault(C.Id), S_OK);
    EXPECT_TRUE(Form->Showing()) << "nothing ran inside the call";
    EXPECT_TRUE(TakePosted(C.Msg, C.W));
  }
  TClientView Bar(Form->TitleBarPanel()->Handle());
  ASSERT_NE(Bar.Object, nullptr);
  EXPECT_EQ(Bar.DoDefault(2), S_OK);
  EXPECT_TRUE(TakePosted(WM_SYSCOMMAND, SC_CLOSE));
  // A text has no action.
  EXPECT_EQ(View.DoDefault(app::CaptionPart), DISP_E_MEMBERNOTFOUND);
  // The posted action of the drop area opens the dialog.
  TDialogCloser Closer;
  // Only posts the message. The pump below dispatches it, and the dialog then runs inside that
  // pump until the closer's thread cancels it.
  View.DoDefault(app::DropAreaPart);
  PumpUntil([&] { return Closer.Shown.load(); }, 5000);
  EXPECT_TRUE(Closer.Join());
}

TEST_F(Accessible, TheResultIsNamedWholeAndAnnounced) {
  // Has to exist before OpenFile, or events raised while the file is being read would be missed.
  TEventWatch Events;
  ASSERT_NE(Events.Hook, nullptr);
  // 64 characters in all, too long for the label, so the caption on screen and the spoken name
  // must differ.
  const std::wstring Name = std::wstring(60, L'n') + L".png";
  Form->OpenFile(Write(Name, kPng));
  TClientView View(Form->Handle());
  ASSERT_NE(View.Object, nullptr);
  EXPECT_EQ(View.Role(app::ProgressPart), ROLE_SYSTEM_PROGRESSBAR);
  // Masking two bits and expecting only one checks both at once: busy is set and invisible is not.
  // This holds right after OpenFile because nothing has been pumped yet that could bring the
  // result.
  EXPECT_EQ(View.State(app::ProgressPart) & (STATE_SYSTEM_BUSY | STATE_SYSTEM_INVISIBLE), STATE_SYSTEM_BUSY);
  EXPECT_NE(View.State(app::DropAreaPart) & STATE_SYSTEM_INVISIBLE, 0);
  ASSERT_TRUE(WaitForResult());
  EXPECT_EQ(View.Name(app::ResultPart), L"File type: png, Portable Network Graphic");
  EXPECT_EQ(View.State(app::ResultPart) & STATE_SYSTEM_INVISIBLE, 0);
  EXPECT_NE(View.State(app::ProgressPart) & STATE_SYSTEM_INVISIBLE, 0);
  // The name on screen is cut; the reader hears it whole.
  EXPECT_NE(Form->File_Name->Caption(), Name);
  EXPECT_EQ(View.Name(app::FileNamePart), Name);
  EXPECT_EQ(View.Name(app::ExtensionPart), L"File Type: PNG file");
  PumpUntil([&] { return TEventWatch::Saw(EVENT_OBJECT_NAMECHANGE, Form->Handle(), app::ResultPart); }, 2000);
  EXPECT_TRUE(TEventWatch::Saw(EVENT_OBJECT_NAMECHANGE, Form->Handle(), app::ResultPart));
}

TEST_F(Accessible, TheMenuRowsCarryTheirStatesAndRunWhenAsked) {
  lum::FXPopupMenu& Menu = Form->ContextMenu->Menu();
  // Without an animation there is no transition to wait for between asking for the menu and
  // reading its rows.
  Menu.SetAnimationType(lum::FXAnimateSelection::Instant);
  ::SendMessageW(Form->Handle(), WM_KEYDOWN, VK_APPS, 0);
  ASSERT_TRUE(PumpUntil([&] { return Menu.IsShown(); }));
  const HWND MenuWindow = Menu.Form()->Handle();
  TClientView View(MenuWindow);
  ASSERT_NE(View.Object, nullptr);
  EXPECT_EQ(View.Role(CHILDID_SELF), ROLE_SYSTEM_MENUPOPUP);
  ASSERT_EQ(View.Count(), Menu.GetMenuItemCount());
  auto& C = *Form->ContextMenu;
  // Menu rows count from 0 and child ids from 1, so the row at index 0 is child 1.
  const auto Id = [&](lum::FXPopupItem* Item) { return long(Menu.Items()->IndexOfItem(Item)) + 1; };
  EXPECT_EQ(View.Name(Id(C.OpenItem)), L"Open a file\u2026");
  EXPECT_EQ(View.Shortcut(Id(C.OpenItem)), L"Ctrl+O");
  EXPECT_EQ(View.Role(Id(C.OpenItem)), ROLE_SYSTEM_MENUITEM);
  EXPECT_EQ(View.Shortcut(Id(C.CopyPath)), L"P");
  EXPECT_NE(View.State(Id(C.CopyType)) & STATE_SYSTEM_UNAVAILABLE, 0) << "greyed without a result";
  EXPECT_EQ(View.DoDefault(Id(C.CopyType)), DISP_E_MEMBERNOTFOUND);
  // Relies on the separator standing directly above the Theme row; a row placed between them
  // breaks this check.
  EXPECT_EQ(View.Role(Id(C.Theme) - 1), ROLE_SYSTEM_SEPARATOR);
  EXPECT_NE(View.State(Id(C.Theme)) & STATE_SYSTEM_HASPOPUP, 0);
  EXPECT_EQ(View.Action(Id(C.Theme)), L"Open");
  EXPECT_EQ(View.State(Id(C.AlwaysOnTop)) & STATE_SYSTEM_CHECKED, 0);
  EXPECT_EQ(View.Name(Id(C.ExplorerItem)), L"Add to Explorer's menu");

  // Highlighting a row tells the reader which one.
  TEventWatch Events;
  ::SendMessageW(MenuWindow, WM_KEYDOWN, VK_DOWN, 0);
  // HoverOver is an index from 0, hence the added 1. A result below 1 would name the menu itself
  // or nothing, so the test stops there.
  const long Hot = Menu.HoverOver() + 1;
  ASSERT_GE(Hot, 1);
  PumpUntil([&] { return TEventWatch::Saw(EVENT_OBJECT_FOCUS, MenuWindow, Hot); }, 2000);
  EXPECT_TRUE(TEventWatch::Saw(EVENT_OBJECT_FOCUS, MenuWindow, Hot));
  EXPECT_NE(View.State(Hot) & STATE_SYSTEM_FOCUSED, 0);
  VARIANT Focus;
  ASSERT_EQ(View.Object->get_accFocus(&Focus), S_OK);
  EXPECT_EQ(Focus.lVal, Hot);

  // The submenu's radio rows: the one in force is checked.
  EXPECT_EQ(View.DoDefault(Id(C.Theme)), S_OK);
  ASSERT_TRUE(PumpUntil([&] { return C.Theme->IsShown(); }));
  TClientView Sub(C.Theme->Form()->Handle());
  ASSERT_NE(Sub.Object, nullptr);
  EXPECT_EQ(Sub.Name(CHILDID_SELF), L"Theme");
  // Expects the first row to be the theme in force when the test starts; another default theme
  // would move the check mark.
  EXPECT_NE(Sub.State(1) & STATE_SYSTEM_CHECKED, 0);
  EXPECT_EQ(Sub.State(2) & STATE_SYSTEM_CHECKED, 0);
  ::SendMessageW(C.Theme->Form()->Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
  plat::Application->ProcessMessages();

  // A row's default action runs it once the reader's call has returned.
  EXPECT_EQ(View.DoDefault(Id(C.AlwaysOnTop)), S_OK);
  EXPECT_FALSE(C.AlwaysOnTop->Checked()) << "not inside the call";
  ASSERT_TRUE(PumpUntil([&] { return C.AlwaysOnTop->Checked(); }));
  // Looks at the real window style as well, since a check mark alone would not show that the
  // setting reached the window.
  EXPECT_NE(::GetWindowLongW(Form->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
}

TEST_F(Accessible, TabReachesTheDropAreaAndEnterOrSpaceOpensTheDialog) {
  ::SetFocus(Form->Handle());
  ::SendMessageW(Form->Handle(), WM_KEYDOWN, VK_TAB, 0);
  ASSERT_TRUE(Form->Drop_Panel->Focused());
  EXPECT_TRUE(Form->Drop_Panel->FocusLineShown());
  // On screen: the line in the theme's foreground runs down the area's left side, inside its edge.
  const auto LinePixels = [&] {
    // The pixels are read from the screen itself, so the window needs time to paint before they
    // are counted.
    plat::test::PumpFor(100);
    const plat::TPoint Origin = Form->Drop_Panel->ClientToScreen(plat::TPoint(0, 0));
    const COLORREF Line = plat::ColorToRGB(lum::ThemeManager->SystemColor->ForeGround());
    const HDC Screen = ::GetDC(nullptr);
    int Found = 0;
    // Counts matching pixels in the leftmost eight columns, leaving out 20 rows at the top and at
    // the bottom. With a height of 200 the rows are 20 to 179: a line one pixel wide gives 160,
    // and the test asks for more than 140, which leaves room for 20 misses.
    for (int Y = 20; Y < Form->Drop_Panel->Height() - 20; ++Y)
      for (int X = 0; X < 8; ++X)
        Found += ::GetPixel(Screen, Origin.X + X, Origin.Y + Y) == Line;
    ::ReleaseDC(nullptr, Screen);
    return Found;
  };
  EXPECT_GT(LinePixels(), Form->Drop_Panel->Height() - 60);
  TClientView View(Form->Handle());
  ASSERT_NE(View.Object, nullptr);
  VARIANT Focus;
  ASSERT_EQ(View.Object->get_accFocus(&Focus), S_OK);
  EXPECT_EQ(Focus.lVal, app::DropAreaPart);
  for (WORD Key : {WORD(VK_RETURN), WORD(VK_SPACE)}) {
    SCOPED_TRACE(Key);
    // A new closer for each key, made before the key is sent: the SendMessage below does not
    // return until the dialog has closed.
    TDialogCloser Closer;
    ::SendMessageW(Form->Drop_Panel->Handle(), WM_KEYDOWN, Key, 0);
    EXPECT_TRUE(Closer.Join());
    EXPECT_TRUE(Form->Drop_Panel->Visible()) << "a cancelled dialog changes nothing";
  }
  // A click that brings the focus shows no line.
  Form->SetFocus();
  ::SendMessageW(Form->Drop_Panel->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  EXPECT_FALSE(Form->Drop_Panel->FocusLineShown());
  ::SendMessageW(Form->Drop_Panel->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(300, 300));
  plat::Application->ProcessMessages();
  EXPECT_EQ(LinePixels(), 0);
  // The next Tab is keyboard use again: the line comes back, though the focus stays on the window's only
  // tab stop.
  ::SendMessageW(Form->Drop_Panel->Handle(), WM_KEYDOWN, VK_TAB, 0);
  EXPECT_TRUE(Form->Drop_Panel->Focused());
  EXPECT_TRUE(Form->Drop_Panel->FocusLineShown());
  EXPECT_GT(LinePixels(), Form->Drop_Panel->Height() - 60);
}

TEST_F(Accessible, EscapeClosesTheMenuAndThenDoesNothing) {
  lum::FXPopupMenu& Menu = Form->ContextMenu->Menu();
  Menu.SetAnimationType(lum::FXAnimateSelection::Instant);
  ::SendMessageW(Form->Handle(), WM_KEYDOWN, VK_APPS, 0);
  ASSERT_TRUE(PumpUntil([&] { return Menu.IsShown(); }));
  ::SendMessageW(Menu.Form()->Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
  plat::Application->ProcessMessages();
  EXPECT_FALSE(Menu.IsShown());
  ::SendMessageW(Form->Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
  plat::test::PumpFor(50);
  EXPECT_TRUE(Form->Showing());
  EXPECT_TRUE(Form->Drop_Panel->Visible());
}

TEST_F(Accessible, PastingAFileOrAPathOpensIt) {
  const std::wstring A = Write(L"a.png", kPng), B = Write(L"b.png", kPng);
  struct TCase {
    const char* What;
    std::function<bool()> Put;
    std::wstring Opened;
    std::wstring Note;
  };
  // The order matters. The last case has to open A, because the checks after the loop expect A to
  // be the file still shown. The second case hands over three paths and opens one, so the folder
  // is counted among the 2 left out.
  const std::vector<TCase> Cases = {
      {"a file copied in Explorer", [&] { return PutFiles({A}); }, A, L""},
      {"three copied: the first opens",
       [&] {
         return PutFiles({B, A, FDir.wstring()});
       },
       B, L"2 more files were not opened"},
      {"a path copied as text, quoted", [&] { return PutText(L"  \"" + A + L"\"\r\n"); }, A, L""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    ASSERT_TRUE(C.Put());
    PressWithCtrl(Form->Handle(), 'V');
    // The name is set while the key is being handled, so it can be checked before the result has
    // arrived.
    EXPECT_EQ(Form->FileName.Get(), C.Opened);
    ASSERT_TRUE(WaitForResult());
    EXPECT_EQ(Form->Intake_Note->Visible(), !C.Note.empty());
    if (!C.Note.empty()) {
      EXPECT_EQ(Form->Intake_Note->Caption(), C.Note);
    }
  }
  // A pasted path that does not exist, and a pasted folder, change nothing on screen: the result stays,
  // and so does the file the menu acts on.
  for (const std::wstring& Pasted : {(FDir / L"gone.png").wstring(), FDir.wstring()}) {
    ASSERT_TRUE(PutText(Pasted));
    PressWithCtrl(Form->Handle(), 'V');
    EXPECT_FALSE(Form->Read_Error->Visible());
    EXPECT_FALSE(Form->Label4->Visible());
    EXPECT_TRUE(Form->File_Loaded->Visible());
    EXPECT_EQ(Form->ShownFile(), A);
  }
}

// Pasted text that names no path says so, and leaves what is on screen; a file: URL opens its file, and
// two paths pasted open as a drop of them does.
TEST_F(Accessible, PastedTextIsAPathAURLSeveralPathsOrRefused) {
  // The space in the name is there for the URL below, which has to carry it as %20.
  const std::wstring A = Write(L"my photo.png", kPng), B = Write(L"b.png", kPng);
  ASSERT_TRUE(PutText(L"hello world"));
  PressWithCtrl(Form->Handle(), 'V');
  EXPECT_TRUE(Form->Drop_Panel->Visible());
  EXPECT_TRUE(Form->Read_Error->Visible());
  EXPECT_EQ(Form->Read_Error->Caption(), app::NotAPathText);
  EXPECT_FALSE(Form->Label4->Visible()) << "not a file that cannot be read";

  std::wstring Url = L"file:///";
  for (const wchar_t C : A)
    Url += C == L'\\' ? std::wstring(L"/") : C == L' ' ? std::wstring(L"%20") : std::wstring(1, C);
  ASSERT_TRUE(PutText(Url));
  PressWithCtrl(Form->Handle(), 'V');
  EXPECT_EQ(Form->FileName.Get(), A);
  ASSERT_TRUE(WaitForResult());

  ASSERT_TRUE(PutText(L"'" + A + L"'"));
  PressWithCtrl(Form->Handle(), 'V');
  EXPECT_EQ(Form->FileName.Get(), A) << "in single quotes";
  ASSERT_TRUE(WaitForResult());

  for (const wchar_t* Text : {L"hello world", L"https://example.com/b.png"}) {
    ASSERT_TRUE(PutText(Text));
    PressWithCtrl(Form->Handle(), 'V');
    EXPECT_EQ(Form->FileName.Get(), A);
    EXPECT_TRUE(Form->File_Loaded->Visible()) << "the result stays";
    // With a result on screen the refusal goes to the note beside it; on the empty drop view,
    // tested above, the same words appear in Read_Error.
    EXPECT_TRUE(Form->Intake_Note->Visible());
    EXPECT_EQ(Form->Intake_Note->Caption(), app::NotAPathText);
  }

  ASSERT_TRUE(PutText(B + L"\r\n" + A + L"\r\n"));
  PressWithCtrl(Form->Handle(), 'V');
  EXPECT_EQ(Form->FileName.Get(), B);
  ASSERT_TRUE(WaitForResult());
  // Two lines name two files: the first opens and the other is counted, 2 - 1 = 1.
  EXPECT_EQ(Form->Intake_Note->Caption(), L"1 more file was not opened");
}

TEST_F(Accessible, DropsSayWhatTheyLeaveOut) {
  const std::wstring A = Write(L"a.png", kPng), B = Write(L"b.png", kPng), C = Write(L"c.png", kPng);
  const std::wstring Folder = (FDir / L"sub").wstring();
  fs::create_directories(Folder);
  const POINT Inside{10, 10};
  // Sent, not posted, so the form has dealt with the drop by the time the lambda returns and the
  // checks can follow at once.
  auto Drop = [&](const std::vector<std::wstring>& Paths) {
    ::SendMessageW(Form->Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(app::test::MakeDrop(Paths, Inside)),
                   0);
  };
  Drop({Folder}); // nothing changes on screen
  EXPECT_TRUE(Form->Drop_Panel->Visible());
  EXPECT_FALSE(Form->Read_Error->Visible());
  EXPECT_TRUE(Form->FileName.Get().empty());
  Drop({A, B, C, Folder});
  EXPECT_EQ(Form->FileName.Get(), A);
  // Four paths less the one opened. The folder counts as left out just as the two files do.
  EXPECT_EQ(Form->Intake_Note->Caption(), L"3 more files were not opened");
  EXPECT_TRUE(Form->Intake_Note->Visible());
  ASSERT_TRUE(WaitForResult());
  Drop({Folder, B});
  // A folder in first place does not stop the drop; the first path that is a file opens.
  EXPECT_EQ(Form->FileName.Get(), B);
  EXPECT_EQ(Form->Intake_Note->Caption(), L"1 more file was not opened");
  ASSERT_TRUE(WaitForResult());
  // A drop of nothing that exists while a file is on its way leaves that file to arrive.
  Form->OpenFile(C);
  Drop({(FDir / L"missing.png").wstring()});
  EXPECT_FALSE(Form->Read_Error->Visible());
  ASSERT_TRUE(WaitForResult());
  EXPECT_EQ(Form->File_Name->Caption(), L"c.png");
  EXPECT_FALSE(Form->Label4->Visible());
}

// The platform's default options: a typed name that does not exist is not refused by the dialog; it
// reaches OpenFile, which stores it and changes nothing on screen.
TEST_F(Accessible, TheOpenDialogHasThePlatformsDefaultOptions) {
  plat::TOpenDialog Plain(nullptr);
  // Compared with a newly made dialog instead of a fixed value, so the test follows the platform's
  // defaults if they change.
  EXPECT_EQ(Form->OpenDialog1->Options(), Plain.Options());
  EXPECT_EQ(Form->OpenDialog1->Options() & plat::ofFileMustExist, 0u);
  EXPECT_EQ(Form->OpenDialog1->Filter(), L"Any file|*");
}

// The verb in the test prefix's registry: written as Explorer reads it, removed without a trace.
struct TKeyState {
  // Which of the keys above the verb exist. Writing the verb creates those that are missing, so a
  // snapshot before and one after show whether removal took away exactly what was added.
  bool Classes, Star, Shell;
  static bool Exists(const wchar_t* Key) {
    HKEY H = nullptr;
    // Any failure to open the key counts as absent, not only a key that is not there.
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, Key, 0, KEY_READ, &H) != ERROR_SUCCESS) return false;
    ::RegCloseKey(H);
    return true;
  }
  static TKeyState Now() {
    return {Exists(L"Software\\Classes"), Exists(L"Software\\Classes\\*"),
            Exists(L"Software\\Classes\\*\\shell")};
  }
  bool operator==(const TKeyState&) const = default;
};

std::wstring ReadString(const std::wstring& Key, const wchar_t* Name) {
  wchar_t Buffer[1024] = {};
  DWORD Bytes = sizeof Buffer;
  if (::RegGetValueW(HKEY_CURRENT_USER, Key.c_str(), Name, RRF_RT_REG_SZ, nullptr, Buffer, &Bytes) !=
      ERROR_SUCCESS)
    return L"<none>";
  return Buffer;
}

TEST_F(Accessible, TheExplorerVerbIsWrittenAndRemovedExactly) {
  // Clears a verb that an interrupted run may have left, so that Before describes a registry
  // without it.
  app::UnregisterExplorerMenu();
  const TKeyState Before = TKeyState::Now();
  const std::wstring Exe = app::RunningExePath();
  ASSERT_FALSE(Exe.empty());
  EXPECT_FALSE(app::ExplorerMenuRegistered(Exe));

  // Through the menu, as a user does it.
  auto& C = *Form->ContextMenu;
  lum::FXPopupMenu& Menu = C.Menu();
  const int Index = Menu.Items()->IndexOfItem(C.ExplorerItem);
  bool Ignored = true;
  int X = 0, Y = 0;
  // Calls the handler directly, so the work done before a popup runs without showing a menu. The
  // tick is read right after it.
  Menu.OnBeforePopup(&Menu, Ignored, X, Y);
  EXPECT_FALSE(C.ExplorerItem->Checked());
  Menu.ExecuteItem(Index);
  EXPECT_TRUE(C.ExplorerItem->Checked());
  EXPECT_TRUE(app::ExplorerMenuRegistered(Exe));
  const std::wstring Verb = app::ExplorerVerbKey;
  EXPECT_EQ(Verb, L"Software\\Classes\\*\\shell\\Identify with Sigrove");
  EXPECT_EQ(ReadString(Verb, nullptr), L"Identify with Sigrove");
  const std::wstring Command = ReadString(Verb + L"\\command", nullptr);
  // Both paths stand in quotes, so spaces in either keep the command line at two arguments.
  EXPECT_EQ(Command, L"\"" + Exe + L"\" \"%1\"");

  // Explorer's start: "%1" becomes the file; the program then shows it as from a command line.
  const std::wstring File = Write(L"from explorer.png", kPng);
  std::wstring Line = Command;
  // Replaces only the two characters of %1 and leaves the quotes around them. The file name has a
  // space, so without the quotes the count below would be 3.
  Line.replace(Line.find(L"%1"), 2, File);
  int Count = 0;
  LPWSTR* Args = ::CommandLineToArgvW(Line.c_str(), &Count);
  ASSERT_EQ(Count, 2);
  EXPECT_EQ(std::wstring(Args[0]), Exe);
  // Copied out first, because all the arguments live in the one block that LocalFree gives back.
  const std::wstring Given = Args[1];
  ::LocalFree(Args);
  Form->OpenFirstExisting({Given});
  EXPECT_EQ(Form->FileName.Get(), File);
  EXPECT_TRUE(WaitForResult());

  // Unchecked: everything it wrote is gone, and nothing else.
  Menu.ExecuteItem(Index);
  EXPECT_FALSE(C.ExplorerItem->Checked());
  EXPECT_FALSE(app::ExplorerMenuRegistered(Exe));
  EXPECT_FALSE(TKeyState::Exists(app::ExplorerVerbKey));
  EXPECT_EQ(TKeyState::Now(), Before);

  // A key of the user's own under "*\shell" stays, and so do the keys above it.
  ASSERT_EQ(
      ::RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Classes\\*\\shell\\Other", nullptr, REG_SZ, L"x", 4),
      ERROR_SUCCESS);
  // The verb is added and removed beside a neighbour. The shell key is not empty afterwards, so
  // removal has to stop at the verb and not climb further.
  app::RegisterExplorerMenu(Exe);
  app::UnregisterExplorerMenu();
  EXPECT_EQ(ReadString(L"Software\\Classes\\*\\shell\\Other", nullptr), L"x");
  ::RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Classes\\*\\shell\\Other");
  // Called with no verb present. Once the neighbour is gone, the keys above it that this test
  // caused to be created are empty, and the comparison with Before expects this call to have
  // removed them.
  app::UnregisterExplorerMenu();
  EXPECT_EQ(TKeyState::Now(), Before);
}

TEST(Intake, ChoosesTheFirstFileAndCountsTheRest) {
  using app::TPathKind;
  // Judges a path by its first letter, so the test needs no disk: f is a file, d a folder,
  // anything else missing. An empty string reads as a null character and counts as missing.
  const auto Kind = [](const std::wstring& P) {
    return P[0] == L'f' ? TPathKind::File : P[0] == L'd' ? TPathKind::Folder : TPathKind::Missing;
  };
  // From d1, m1, f1, f2 the file f1 opens and 3 are left out, folder and missing path included.
  // When nothing can open, LeftOut stays 0: one folder among the paths sets FolderOnly and leaves
  // Missing empty, and with missing paths alone the first is named. Empty strings are not counted
  // at all.
  struct TCase {
    std::vector<std::wstring> Paths;
    std::wstring Open;
    int LeftOut;
    bool FolderOnly;
    std::wstring Missing;
  };
  for (const TCase& C :
       {TCase{{}, L"", 0, false, L""}, TCase{{L"f1"}, L"f1", 0, false, L""},
        TCase{{L"d1", L"m1", L"f1", L"f2"}, L"f1", 3, false, L""}, TCase{{L"m1", L"d1"}, L"", 0, true, L""},
        TCase{{L"m1", L"m2"}, L"", 0, false, L"m1"}, TCase{{L"", L"f1", L""}, L"f1", 0, false, L""}}) {
    const app::TIntakeChoice Got = app::ChooseFromPaths(C.Paths, Kind);
    EXPECT_EQ(Got.Open, C.Open);
    EXPECT_EQ(Got.LeftOut, C.LeftOut);
    EXPECT_EQ(Got.FolderOnly, C.FolderOnly);
    EXPECT_EQ(Got.Missing, C.Missing);
  }
  EXPECT_EQ(app::LeftOutText(1), L"1 more file was not opened");
  EXPECT_EQ(app::LeftOutText(3), L"3 more files were not opened");
}

// Pasted text: paths, one a line, quoted or not, and file: URLs; anything else names no path at all.
TEST(Intake, PastedTextNamesPathsOrNone) {
  using app::TPathKind;
  // The names to match start with a backslash, while the case with here.png and sub pastes them
  // bare. It passes only if a relative name is made into a full path before Kind is asked, though
  // the text is returned as it was pasted.
  const auto Kind = [](const std::wstring& P) {
    return P.ends_with(L"\\here.png") ? TPathKind::File
           : P.ends_with(L"\\sub")    ? TPathKind::Folder
                                      : TPathKind::Missing;
  };
  // A full path is accepted even though Kind calls it missing; a relative name counts only if it
  // exists, so gone.png gives nothing. One line that is no path voids the whole paste. In URLs the
  // escapes are UTF-8, so %C3%A9 becomes é, a server name becomes a \\server path, localhost is
  // dropped, and a path without a drive is refused.
  struct TCase {
    std::wstring Text;
    std::vector<std::wstring> Paths;
  };
  const TCase Cases[] = {
      {L"\r\n  \"C:\\a b\\c.png\"  \r\nD:\\x", {L"C:\\a b\\c.png", L"D:\\x"}},
      {L" \t\r\n", {}},
      {L"hello world", {}},
      {L"'C:\\photos\\a.png'", {L"C:\\photos\\a.png"}},
      {L"C:/photos/a.png", {L"C:/photos/a.png"}},
      {L"\\\\server\\share\\a.png", {L"\\\\server\\share\\a.png"}},
      {L"file:///C:/My%20Photos/caf%C3%A9.png", {L"C:\\My Photos\\caf\u00E9.png"}},
      {L"FILE://localhost/c:/x.png", {L"c:\\x.png"}},
      {L"file://server/share/x%23.png", {L"\\\\server\\share\\x#.png"}},
      {L"file:///home/me/x.png", {}},
      {L"https://example.com/a.png", {}},
      {L"C:\\a.png\r\nsome words", {}},
      {L"C:\\a<b>.png", {}},
      {L"here.png\r\nsub", {L"here.png", L"sub"}},
      {L"gone.png", {}},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(app::PathsFromText(C.Text, Kind), C.Paths) << plat::WideToUtf8(C.Text);
}

} // namespace

namespace {

TEST(AccessibleHost, AnswersFromItsSourceAndNothingOnceGone) {
  // Counts calls to the source, which shows that the host asks for the tree when a client calls.
  int Asked = 0;
  auto Host = std::make_unique<plat::TAccessibleHost>([&Asked] {
    ++Asked;
    plat::TAccessibleTree Tree;
    Tree.Self.Name = L"Self";
    Tree.Self.Bounds = plat::TRect(0, 0, 100, 100);
    for (int I = 0; I < 3; ++I) {
      plat::TAccessibleItem Item;
      Item.Name = L"Item " + std::to_wstring(I + 1);
      // Three bands 30 high: 0 to 30, 30 to 60 and 60 to 90, the last one invisible. The hit tests
      // below follow from this: y 45 falls in the second, y 75 in the hidden third, and x 150 lies
      // outside the object's width of 100.
      Item.Bounds = plat::TRect(0, I * 30, 100, I * 30 + 30);
      Item.State = I == 2 ? STATE_SYSTEM_INVISIBLE : 0;
      Tree.Children.push_back(Item);
    }
    return Tree;
  });
  IAccessible* Object = Host->Object();
  ASSERT_NE(Object, nullptr);
  long Count = 0;
  EXPECT_EQ(Object->get_accChildCount(&Count), S_OK);
  EXPECT_EQ(Count, 3);
  EXPECT_GE(Asked, 1) << "asked afresh";
  VARIANT Out;
  // Hit test: a shown part, the object itself where only an invisible part lies, nothing outside.
  ASSERT_EQ(Object->accHitTest(50, 45, &Out), S_OK);
  EXPECT_EQ(Out.lVal, 2);
  ASSERT_EQ(Object->accHitTest(50, 75, &Out), S_OK);
  EXPECT_EQ(Out.lVal, CHILDID_SELF);
  EXPECT_EQ(Object->accHitTest(150, 75, &Out), S_FALSE);
  // Navigation among the parts.
  ASSERT_EQ(Object->accNavigate(NAVDIR_FIRSTCHILD, TClientView::Child(CHILDID_SELF), &Out), S_OK);
  EXPECT_EQ(Out.lVal, 1);
  ASSERT_EQ(Object->accNavigate(NAVDIR_NEXT, TClientView::Child(1), &Out), S_OK);
  EXPECT_EQ(Out.lVal, 2);
  // The third part is the last, so there is no next one; S_FALSE reports that without being an
  // error.
  EXPECT_EQ(Object->accNavigate(NAVDIR_NEXT, TClientView::Child(3), &Out), S_FALSE);
  // The host gone (its window freed), a client that still holds the object is told so.
  Host.reset();
  // The object outlives its host because the client still holds a reference. It has to answer from
  // its own state here, since the source it used to ask is gone.
  EXPECT_EQ(Object->get_accChildCount(&Count), CO_E_OBJNOTCONNECTED);
  BSTR Name = nullptr;
  EXPECT_EQ(Object->get_accName(TClientView::Child(1), &Name), CO_E_OBJNOTCONNECTED);
  // A failed call must leave no string behind, or the client would have to free one after an
  // error.
  EXPECT_EQ(Name, nullptr);
  // The reference obtained from the host is given back last, after the calls made without the
  // host.
  Object->Release();
}

} // namespace

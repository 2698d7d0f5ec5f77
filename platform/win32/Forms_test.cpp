#include "platform/win32/Forms.h"

#include "platform/Threads.h"
#include "platform/win32/ExtCtrls.h"
#include "platform/win32/Forms_testutil.h"
#include "platform/win32/MessageWindow.h"
#include "platform/win32/StdCtrls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace plat;
using namespace plat::test;

namespace {

// A form that logs its events, as a program's own form would handle them.
class TLogForm : public TForm {
public:
  // A reference to the test's own list, which must outlive the form because the destructor still
  // writes to it.
  std::vector<std::wstring>& Log;
  // The handlers are set only after the TForm constructor has run, so "create" can reach the log
  // only if OnCreate is raised later than that.
  TLogForm(TComponent* AOwner, std::vector<std::wstring>& log) : TForm(AOwner), Log(log) {
    SetBounds(50, 50, 200, 150);
    OnCreate = [this](TObject*) { Log.push_back(L"create"); };
    OnShow = [this](TObject*) { Log.push_back(L"show"); };
    OnHide = [this](TObject*) { Log.push_back(L"hide"); };
    OnActivate = [this](TObject*) { Log.push_back(L"activate"); };
    OnDeactivate = [this](TObject*) { Log.push_back(L"deactivate"); };
    // Refusing here ends the close before OnClose is asked, so a refused close logs "closequery"
    // and no "close".
    OnCloseQuery = [this](TObject*, bool& can) {
      Log.push_back(L"closequery");
      can = AllowClose;
    };
    OnClose = [this](TObject*, TCloseAction& action) {
      Log.push_back(L"close");
      action = Action;
    };
  }
  ~TLogForm() override { Log.push_back(L"destroyed"); }
  bool AllowClose = true;
  TCloseAction Action = TCloseAction::caHide;
};

// A hint window class of the program's own, to see the application replace its hint window.
class TOtherHint : public THintWindow {
public:
  using THintWindow::THintWindow;
};

} // namespace

// The form is held by a plain pointer because the last step lets it free itself through caFree.
TEST(Forms, EventsComeInOrderAndCloseActionsDecide) {
  std::vector<std::wstring> log;
  auto* form = new TLogForm(nullptr, log);
  form->Show();
  // Activation may need messages to be served, so the log is compared only after pumping.
  PumpUntil([&] { return form->Active(); });
  EXPECT_EQ(log, (std::vector<std::wstring>{L"create", L"show", L"activate"}));

  // Three closes follow. The refused one logs closequery, the caNone one closequery and close, and
  // the WM_CLOSE one closequery and close with the hiding after them: five entries in a fixed
  // order, then "hide".
  log.clear();
  form->AllowClose = false;
  form->Close();
  EXPECT_TRUE(form->Visible());
  form->AllowClose = true;
  form->Action = TCloseAction::caNone;
  form->Close();
  EXPECT_TRUE(form->Visible());
  form->Action = TCloseAction::caHide;
  ::SendMessageW(form->Handle(), WM_CLOSE, 0, 0); // the close button
  EXPECT_FALSE(form->Visible());
  EXPECT_FALSE(::IsWindowVisible(form->Handle()));
  // Must stop the test when it fails, since the iterators below reach five entries into the log.
  ASSERT_GE(log.size(), 6u);
  EXPECT_EQ(std::vector<std::wstring>(log.begin(), log.begin() + 5),
            (std::vector<std::wstring>{L"closequery", L"closequery", L"close", L"closequery", L"close"}));
  // Searched for from the sixth entry on, not expected at one place, because hiding an active form
  // can also log "deactivate".
  EXPECT_NE(std::find(log.begin() + 5, log.end(), L"hide"), log.end());

  // caFree frees the form after the messages already queued.
  log.clear();
  form->Show();
  form->Action = TCloseAction::caFree;
  form->Close();
  // The form still exists when Close returns; its destructor runs only once the pump below serves
  // the release.
  EXPECT_EQ(log.back(), L"close");
  // The condition reads the log and not the form, which is gone by the time it becomes true.
  PumpUntil([&] { return !log.empty() && log.back() == L"destroyed"; });
  EXPECT_EQ(log.back(), L"destroyed");
  EXPECT_EQ(Screen->FormCount(), 0);
}

TEST(Forms, BorderStyleIconsAndClientSizeShapeTheWindow) {
  TForm form(nullptr);
  form.SetBorderStyle(TFormBorderStyle::bsSingle);
  form.SetBorderIcons(biSystemMenu | biMinimize);
  // Set before the handle is first asked for, so the client size has to hold for the window
  // finally made, with its caption and border around it.
  form.SetClientSize(384, 261);
  EXPECT_EQ(form.ClientWidth(), 384);
  HWND h = form.Handle();
  RECT c;
  ::GetClientRect(h, &c);
  EXPECT_EQ(c.right, 384);
  EXPECT_EQ(c.bottom, 261);
  const auto style = static_cast<DWORD>(::GetWindowLongPtrW(h, GWL_STYLE));
  EXPECT_TRUE(style & WS_CAPTION);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  // biMaximize was left out of the icons, so this style bit must be missing while the minimise box
  // is there.
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_FALSE(style & WS_THICKFRAME) << "a single border cannot be resized";

  // The border changes on an existing window: h is used again without asking the form for its
  // handle anew.
  form.SetBorderStyle(TFormBorderStyle::bsNone);
  EXPECT_FALSE(::GetWindowLongPtrW(h, GWL_STYLE) & WS_CAPTION);
  EXPECT_EQ(form.ClientWidth(), form.Width()) << "no frame without a border";
}

TEST(Forms, AlphaColourKeyAndTopmostAreWindowAttributes) {
  TForm form(nullptr);
  form.SetAlphaBlend(true);
  form.SetAlphaBlendValue(251);
  form.SetFormStyle(TFormStyle::fsStayOnTop);
  HWND h = form.Handle();
  EXPECT_TRUE(::GetWindowLongPtrW(h, GWL_EXSTYLE) & WS_EX_LAYERED);
  EXPECT_TRUE(::GetWindowLongPtrW(h, GWL_EXSTYLE) & WS_EX_TOPMOST);
  BYTE alpha = 0;
  COLORREF key = 0;
  DWORD flags = 0;
  ASSERT_TRUE(::GetLayeredWindowAttributes(h, &key, &alpha, &flags));
  EXPECT_EQ(alpha, 251);
  // Exactly LWA_ALPHA: without the colour key flag the key has no effect, so its value is not
  // looked at yet.
  EXPECT_EQ(flags, DWORD(LWA_ALPHA));

  // The number has the COLORREF layout, blue in the high byte: blue FF, green 00, red 83. It must
  // arrive at the system unchanged.
  form.SetTransparentColorValue(0xFF0083);
  form.SetTransparentColor(true);
  ASSERT_TRUE(::GetLayeredWindowAttributes(h, &key, &alpha, &flags));
  EXPECT_EQ(key, COLORREF(0xFF0083));
  EXPECT_EQ(flags, DWORD(LWA_ALPHA | LWA_COLORKEY));

  // The layered style carries both the alpha value and the colour key, so both are switched off
  // before it is expected to be gone.
  form.SetAlphaBlend(false);
  form.SetTransparentColor(false);
  form.SetFormStyle(TFormStyle::fsNormal);
  EXPECT_FALSE(::GetWindowLongPtrW(h, GWL_EXSTYLE) & WS_EX_LAYERED);
  EXPECT_FALSE(::GetWindowLongPtrW(h, GWL_EXSTYLE) & WS_EX_TOPMOST);
}

TEST(Forms, AChildFormMaximisedCoversItsParent) {
  TForm form(nullptr);
  form.SetBorderStyle(TFormBorderStyle::bsNone);
  form.SetBounds(0, 0, 300, 200);
  auto* overlay = new TForm(nullptr);
  // State and border are chosen before there is a parent, so maximising has to be worked out
  // against the parent later, not against the screen.
  overlay->SetWindowState(TWindowState::wsMaximized);
  overlay->SetBorderStyle(TFormBorderStyle::bsNone);
  overlay->SetParent(&form);
  form.Show();
  overlay->Show();
  // In the parent's client coordinates. The parent has no border, so its client area is its full
  // 300 by 200.
  EXPECT_EQ(overlay->BoundsRect(), Rect(0, 0, 300, 200));
  EXPECT_EQ(::GetParent(overlay->Handle()), form.Handle());
  // A maximised child has to follow its parent's new size without being told.
  form.SetBounds(0, 0, 320, 240);
  EXPECT_EQ(overlay->BoundsRect(), Rect(0, 0, 320, 240));
  // The parent frees it with itself (it has no owner).
}

TEST(Forms, DrawingLocksNestAndOnlyTheLastUnlockRedraws) {
  TForm form(nullptr);
  form.Show();
  HWND h = form.Handle();
  form.LockDrawing();
  form.LockDrawing();
  EXPECT_FALSE(::GetWindowLongPtrW(h, GWL_STYLE) & WS_VISIBLE) << "WM_SETREDRAW FALSE is in force";
  // The count goes from two to one here, so drawing stays off; the next unlock brings it to zero
  // and turns it on.
  form.UnlockDrawing();
  EXPECT_TRUE(form.DrawingLocked());
  form.UnlockDrawing();
  EXPECT_FALSE(form.DrawingLocked());
  EXPECT_TRUE(::IsWindowVisible(h));
  form.UnlockDrawing(); // one too many does nothing

  // Locking a hidden window must not make it visible when unlocked.
  form.Hide();
  // WM_SETREDRAW TRUE sets the visible style by itself, so sending it for a form that was hidden
  // when locked would show the form.
  form.LockDrawing();
  form.UnlockDrawing();
  EXPECT_FALSE(::IsWindowVisible(h));
}

TEST(Screen, AnswersFormsMonitorsFontsAndTheDesktop) {
  TForm a(nullptr), b(nullptr);
  a.Show();
  b.Show();
  // Forms are listed from the front of the stacking order, so index 0 changes with each
  // BringToFront below.
  b.BringToFront();
  ASSERT_EQ(Screen->FormCount(), 2);
  EXPECT_EQ(Screen->Forms(0), &b);
  a.BringToFront();
  EXPECT_EQ(Screen->Forms(0), &a);
  EXPECT_THROW(Screen->Forms(2), EListError);

  ASSERT_GE(Screen->MonitorCount(), 1);
  const TMonitor m = Screen->Monitors(0);
  EXPECT_FALSE(m.BoundsRect.IsEmpty());
  // An intersection equal to one of its rectangles means that one lies wholly inside the other;
  // the desktop checks below use the same trick.
  EXPECT_EQ(IntersectRect(m.WorkareaRect, m.BoundsRect), m.WorkareaRect);
  EXPECT_GE(m.PixelsPerInch, 96);
  const TRect desk = Screen->DesktopRect();
  EXPECT_EQ(IntersectRect(desk, m.BoundsRect), m.BoundsRect);
  EXPECT_EQ(Screen->MonitorFromPoint(m.BoundsRect.CenterPoint()).Handle, m.Handle);
  EXPECT_EQ(IntersectRect(desk, Screen->WorkAreaRect()), Screen->WorkAreaRect());

  const auto fonts = Screen->Fonts();
  EXPECT_FALSE(fonts.empty());
  EXPECT_TRUE(std::is_sorted(fonts.begin(), fonts.end()));
  // adjacent_find sees only neighbouring duplicates, so it proves the names unique only together
  // with the sorted order checked before.
  EXPECT_EQ(std::adjacent_find(fonts.begin(), fonts.end()), fonts.end());

  Screen->SetCursorPos(TPoint(40, 30));
  EXPECT_EQ(Screen->CursorPos(), TPoint(40, 30));
}

TEST(Hints, ShowAfterTheRestingTimeHideOnLeaveAndFollowTheClass) {
  // Short pauses in milliseconds keep the test quick, yet the first leaves room for the check
  // after 30 that no hint has come too early.
  Application->HintPause = 100;
  Application->HintShortPause = 20;
  TForm form(nullptr);
  form.SetBorderStyle(TFormBorderStyle::bsNone);
  form.SetBounds(0, 0, 200, 100);
  auto* withHint = new TLabel(&form);
  // Without this the label could shrink to its text, and the points used below would miss it. The
  // two labels split the form at x = 100.
  withHint->SetAutoSize(false);
  withHint->SetBounds(0, 0, 100, 100);
  withHint->SetHint(L"Drop a file here");
  withHint->SetShowHint(true);
  withHint->SetParent(&form);
  auto* without = new TLabel(&form);
  without->SetAutoSize(false);
  without->SetBounds(100, 0, 100, 100);
  without->SetParent(&form);
  form.Show();
  HWND h = form.Handle();

  // Sent to the form's window, which has to find the label under the point itself.
  SendMouse(h, WM_MOUSEMOVE, 10, 10);
  EXPECT_EQ(Application->HintControl(), withHint);
  PumpFor(30);
  EXPECT_TRUE(!Application->HintWindow() || !Application->HintWindow()->Visible()) << "not before the pause";
  ASSERT_TRUE(PumpUntil([] { return Application->HintWindow() && Application->HintWindow()->Visible(); }));
  THintWindow* hint = Application->HintWindow();
  EXPECT_EQ(hint->Caption(), L"Drop a file here");
  EXPECT_TRUE(::IsWindowVisible(hint->Handle()));
  const TRect size = hint->CalcHintRect(1000, L"Drop a file here", nullptr);
  EXPECT_EQ(hint->Width(), size.Width());

  // The hint is gone when the message returns; no pumping is needed.
  SendMouse(h, WM_MOUSEMOVE, 150, 10); // onto a control without a hint
  EXPECT_FALSE(hint->Visible());
  EXPECT_EQ(Application->HintControl(), nullptr);

  // The next hint comes from the newly selected class; the old window is replaced.
  HintWindowClass = THintWindowClass::Of<TOtherHint>();
  SendMouse(h, WM_MOUSEMOVE, 20, 20);
  ASSERT_TRUE(PumpUntil([] { return Application->HintWindow() && Application->HintWindow()->Visible(); }));
  // The window is fetched from the application again, since the hint pointer taken earlier belongs
  // to the replaced window.
  EXPECT_NE(dynamic_cast<TOtherHint*>(Application->HintWindow()), nullptr);

  ::SendMessageW(h, WM_MOUSELEAVE, 0, 0); // the mouse left the window
  EXPECT_FALSE(Application->HintWindow()->Visible());

  // A hint whose control does not show hints never appears.
  withHint->SetShowHint(false);
  SendMouse(h, WM_MOUSEMOVE, 10, 10);
  EXPECT_EQ(Application->HintControl(), nullptr);
  // The class is a global setting, so it is put back for the tests that follow.
  HintWindowClass = THintWindowClass::Of<THintWindow>();
}

TEST(Hints, AClickHidesTheHintUntilThePointerReachesAnotherControl) {
  Application->HintPause = 100;
  Application->HintShortPause = 20;
  TForm form(nullptr);
  form.SetBorderStyle(TFormBorderStyle::bsNone);
  form.SetBounds(0, 0, 200, 100);
  TLabel* labels[2] = {};
  for (int i = 0; i < 2; ++i) {
    labels[i] = new TLabel(&form);
    labels[i]->SetAutoSize(false);
    // The first label covers x from 0 to 99, the second from 100 to 199, so x = 10 and x = 150
    // below pick one each.
    labels[i]->SetBounds(100 * i, 0, 100, 100);
    labels[i]->SetHint(i == 0 ? L"First" : L"Second");
    labels[i]->SetShowHint(true);
    labels[i]->SetParent(&form);
  }
  form.Show();
  HWND h = form.Handle();
  // Asks the application afresh at each call, because there may be no hint window yet.
  const auto Shown = [] { return Application->HintWindow() && Application->HintWindow()->Visible(); };

  SendMouse(h, WM_MOUSEMOVE, 10, 10);
  ASSERT_TRUE(PumpUntil(Shown));
  SendMouse(h, WM_RBUTTONDOWN, 10, 10, MK_RBUTTON);
  SendMouse(h, WM_RBUTTONUP, 10, 10);
  EXPECT_FALSE(Shown());
  // Moves on the same control (a window appearing under the pointer brings one) leave it hidden.
  SendMouse(h, WM_MOUSEMOVE, 10, 10);
  SendMouse(h, WM_MOUSEMOVE, 12, 11);
  // Three times the pause of 100, so a hint timer restarted by the moves would have fired by now.
  PumpFor(300);
  EXPECT_FALSE(Shown()) << "back after the click";
  // Another control's hint shows as usual, and so does the first one's once the pointer comes back.
  SendMouse(h, WM_MOUSEMOVE, 150, 10);
  ASSERT_TRUE(PumpUntil(Shown));
  EXPECT_EQ(Application->HintWindow()->Caption(), L"Second");
  SendMouse(h, WM_MOUSEMOVE, 20, 20);
  // The caption is part of the condition: a visible hint alone could still be the second label's.
  ASSERT_TRUE(PumpUntil([&] { return Shown() && Application->HintWindow()->Caption() == L"First"; }));

  // While a hold is taken (an open menu) a hint neither stays nor comes, on any control.
  Application->HoldHints(true);
  EXPECT_FALSE(Shown());
  SendMouse(h, WM_MOUSEMOVE, 150, 10);
  PumpFor(300);
  EXPECT_FALSE(Shown()) << "shown under a hold";
  Application->HoldHints(false);
  // The pointer was last on the second label, so this move reaches another control and starts a
  // hint in the usual way.
  SendMouse(h, WM_MOUSEMOVE, 20, 20);
  ASSERT_TRUE(PumpUntil(Shown));
  // Drops the hint while the label it belongs to still exists.
  Application->CancelHint();
}

TEST(Forms, AStaleReleaseNeverFreesANewFormAtTheSameAddress) {
  // The released form is freed another way before the queued message is served; a form made since, at
  // the same address, must survive that message.
  for (int attempt = 0; attempt < 50; ++attempt) {
    auto* first = new TForm(nullptr);
    // Kept only to compare addresses; it is not followed after the delete.
    const void* address = first;
    first->Release();
    delete first;
    auto* second = new TForm(nullptr);
    // Tells whether the second form still exists without touching it, so the delete below cannot
    // free it twice if the stale message did.
    const TComponentRef ref(second);
    PumpFor(30);
    const bool reused = static_cast<const void*>(second) == address;
    EXPECT_TRUE(ref.Alive());
    if (ref.Alive()) delete second;
    // Whether the heap hands out the same address is up to chance. One attempt that really reused
    // it is enough; after 50 without, the test reports itself skipped.
    if (reused) return;
  }
  GTEST_SKIP() << "no new form was made at the old address";
}

namespace {
// The message boxes of this thread that are on screen.
std::vector<HWND> ShownMessageBoxes(DWORD Thread) {
  // Passed to the callback through its LPARAM, as a lambda used as a system callback cannot
  // capture it.
  std::vector<HWND> boxes;
  ::EnumThreadWindows(
      Thread,
      [](HWND w, LPARAM out) -> BOOL {
        // Room for 15 characters and the terminator. A longer class name is cut, and still cannot
        // equal the six characters compared below.
        wchar_t cls[16] = {};
        ::GetClassNameW(w, cls, 16);
        // #32770 is the system's class for dialog windows, message boxes included, so another
        // visible dialog of the thread would count too.
        if (std::wstring(cls) == L"#32770" && ::IsWindowVisible(w))
          reinterpret_cast<std::vector<HWND>*>(out)->push_back(w);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&boxes));
  return boxes;
}
} // namespace

// An error report is modal, and its loop keeps dispatching timer ticks: a tick that fails while the report
// shows is counted into it, never stacked as another box.
TEST(Application, ErrorsWhileAReportShowsAreCountedIntoIt) {
  // Taken here, because the same call inside the watcher would give the watcher's own thread.
  const DWORD self = ::GetCurrentThreadId();
  std::atomic<int> failed{0};
  std::atomic<bool> closed{false};
  TTimer timer(nullptr);
  timer.SetInterval(10);
  timer.OnTimer = [&](TObject*) {
    // Once the boxes are being closed a tick must not fail again, or it would open a new report;
    // it stops the timer instead.
    if (closed) {
      timer.SetEnabled(false);
      return;
    }
    ++failed;
    // The exception leaves the handler and ends in the application's error report. The first one
    // opens the box, and later ones are thrown from ticks served by that box's own loop.
    throw EInvalidOperation(L"tick failed");
  };
  // Neither this nor the title is atomic: the watcher alone writes them, and they are read only
  // after the join.
  int mostBoxes = 0;
  std::wstring title;
  std::thread watcher([&] {
    // Bounded to roughly ten seconds, below the pump's limit of 15, so the join cannot hang if no
    // box appears.
    for (int i = 0; i < 1000 && !closed; ++i) {
      ::Sleep(10);
      const std::vector<HWND> boxes = ShownMessageBoxes(self);
      mostBoxes = std::max(mostBoxes, int(boxes.size()));
      // Waits for eight failures with a box on screen, so that several errors have had the chance
      // to stack up as further boxes.
      if (boxes.empty() || failed < 8) continue;
      wchar_t text[100] = {};
      ::GetWindowTextW(boxes.front(), text, 100);
      title = text;
      // Set before the boxes are told to close, so a tick served in between already finds it.
      closed = true;
      for (HWND box : boxes)
        ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
  });
  // The report runs inside this pump, which therefore gets to test its condition again only after
  // the box has closed.
  EXPECT_TRUE(PumpUntil([&] { return closed.load(); }, 15000));
  PumpFor(100);
  watcher.join();
  EXPECT_EQ(mostBoxes, 1);
  EXPECT_TRUE(title.starts_with(L"Sigrove - ") && title.ends_with(L" more errors")) << WideToUtf8(title);
  EXPECT_TRUE(ShownMessageBoxes(self).empty());
  // The next error after the report has gone gets a report of its own.
  closed = false;
  failed = 0;
  std::thread closer([&] {
    for (int i = 0; i < 500 && !closed; ++i) {
      ::Sleep(10);
      const std::vector<HWND> boxes = ShownMessageBoxes(self);
      if (boxes.empty()) continue;
      closed = true;
      ::PostMessageW(boxes.front(), WM_COMMAND, IDOK, 0);
    }
  });
  // The first half ended with a tick that switched the timer off.
  timer.SetEnabled(true);
  EXPECT_TRUE(PumpUntil([&] { return closed.load(); }, 10000));
  PumpFor(100);
  closer.join();
  // No exact count, since further ticks may fail before the closer notices the box.
  EXPECT_GE(failed.load(), 1);
}

TEST(Application, TerminateFromAnotherThreadEndsRun) {
  // The delay gives Run time to start waiting, so Terminate has to wake a loop that may have no
  // messages to serve.
  std::thread stopper([] {
    ::Sleep(100);
    Application->Terminate();
  });
  Application->Run(); // no main form: only Terminate ends it
  stopper.join();
  EXPECT_TRUE(Application->Terminated());
}

TEST(Application, RunServesWorkersAndTimersAndEndsWhenTheMainFormCloses) {
  // Declared first so that it outlives the form, which writes its last entry while Run frees it.
  std::vector<std::wstring> log;
  auto* form = Application->CreateForm<TLogForm>(log);
  ASSERT_EQ(Application->MainForm(), form);
  auto* label = new TLabel(form);
  label->SetParent(form);
  auto* timer = new TTimer(form);
  timer->SetInterval(20);
  int ticks = 0;
  std::wstring seen;
  std::atomic<bool> workerDone{false};
  std::unique_ptr<TThread> worker;
  timer->OnTimer = [&](TObject*) {
    if (++ticks == 1) {
      // A worker hands a change of a control to the main thread and waits for it.
      worker.reset(TThread::CreateAnonymousThread([&] {
        // Waits until the main thread has run the change, so the flag set next also means that the
        // caption is in place.
        TThread::Synchronize(label, [&] { label->SetCaption(L"from the worker"); });
        workerDone = true;
      }));
      // The unique_ptr owns the thread object, so the thread must not free itself; this has to be
      // settled before Start, as it may finish at once.
      worker->SetFreeOnTerminate(false);
      worker->Start();
    }
    // At least three ticks show that the timer goes on while the worker is served. The caption is
    // copied out because the label is freed with the form before the checks.
    if (workerDone && ticks >= 3) {
      seen = label->Caption();
      form->Close();
    }
  };
  Application->Run();
  EXPECT_TRUE(workerDone);
  EXPECT_EQ(seen, L"from the worker");
  EXPECT_GE(ticks, 3);
  EXPECT_EQ(log.front(), L"create");
  EXPECT_EQ(log.back(), L"destroyed") << "Run frees the forms it owns";
  EXPECT_EQ(Application->MainForm(), nullptr);
  // The flag is set just before the worker's function ends, so the thread may still be finishing;
  // it is waited for before its object is freed.
  worker->WaitFor();
}

TEST(TitleBar, TheFormsOwnTitleBarReplacesTheCaption) {
  TForm form(nullptr);
  form.SetBorderStyle(TFormBorderStyle::bsSingle);
  form.SetBorderIcons(biSystemMenu | biMinimize);
  form.SetCaption(L"Sigrove");
  form.SetClientSize(300, 200);
  auto* bar = new TTitleBarPanel(&form);
  bar->SetParent(&form);
  bool closing = false;
  // Refusing with caNone keeps the form on screen after the click on its close button, for the
  // checks that follow it.
  form.OnClose = [&](TObject*, TCloseAction& a) {
    closing = true;
    a = TCloseAction::caNone;
  };
  TTitleBar& tb = form.CustomTitleBar();
  tb.SetControl(bar);
  tb.SetSystemHeight(false);
  tb.SetHeight(32);
  tb.SetSystemColors(false);
  tb.SetSystemButtons(false);
  // Active and inactive colours are the same, so the pixels checked below do not depend on whether
  // the form has the focus.
  tb.SetBackgroundColor(clRed);
  tb.SetInactiveBackgroundColor(clRed);
  tb.SetButtonBackgroundColor(clBlue);
  tb.SetButtonInactiveBackgroundColor(clBlue);
  tb.SetButtonHoverBackgroundColor(clLime);
  // Switched on last, when panel, height and colours are already set.
  tb.SetEnabled(true);
  form.Show();
  HWND h = form.Handle();

  // The client area reaches the top of the window; the panel lies over its top 32 pixels.
  RECT w;
  ::GetWindowRect(h, &w);
  POINT origin{0, 0};
  ::ClientToScreen(h, &origin);
  // Equal tops mean that no system caption or frame is left above the client area.
  EXPECT_EQ(origin.y, w.top);
  EXPECT_EQ(bar->BoundsRect(), Rect(0, 0, form.ClientWidth(), 32));

  // The strip drags the window; the buttons are the panel's.
  const TRect close = bar->ButtonRect(TTitleBarPanel::TButton::Close);
  const TRect minimize = bar->ButtonRect(TTitleBarPanel::TButton::Minimize);
  EXPECT_EQ(close.Right, bar->Width());
  // The buttons are packed from the right edge, and a missing one leaves no gap: minimise touches
  // close because maximise is absent.
  EXPECT_EQ(minimize.Right, close.Left);
  EXPECT_TRUE(bar->ButtonRect(TTitleBarPanel::TButton::Maximize).IsEmpty()) << "no maximise icon";
  // WM_NCHITTEST takes screen coordinates, so the client point is converted first.
  auto hitTest = [](HWND wnd, TPoint client) {
    POINT p = client;
    ::ClientToScreen(wnd, &p);
    return ::SendMessageW(wnd, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
  };
  // A transparent answer passes the question on to the form below, which calls the same point its
  // caption, and so the system drags the window. Over a button the panel keeps the mouse for
  // itself.
  EXPECT_EQ(hitTest(bar->Handle(), TPoint(50, 16)), HTTRANSPARENT);
  EXPECT_EQ(hitTest(h, TPoint(50, 16)), HTCAPTION);
  EXPECT_EQ(hitTest(bar->Handle(), close.CenterPoint()), HTCLIENT);
  EXPECT_EQ(hitTest(h, TPoint(50, 100)), HTCLIENT);

  // Painted in the title bar's colours; a hovered button takes its hover colour.
  SendMouse(bar->Handle(), WM_MOUSEMOVE, minimize.CenterPoint().X, 3);
  auto shot = Snapshot(form);
  EXPECT_EQ(PixelOf(*shot, 30, 3), clRed);
  // Two pixels in from the button's left edge and near its top, to stay clear of the symbol in its
  // middle.
  EXPECT_EQ(PixelOf(*shot, close.Left + 2, 3), clBlue);
  EXPECT_EQ(PixelOf(*shot, minimize.Left + 2, 3), clLime);

  // The window's small icon shows before the caption.
  {
    std::vector<std::uint32_t> lime(16 * 16, 0xFF00FF00); // opaque green, BGRA
    THBitmap colour(::CreateBitmap(16, 16, 1, 32, lime.data()));
    // A row of 16 one-bit pixels takes two bytes, so 16 rows need 32. Zero bits in the mask let
    // the colour bitmap show everywhere.
    THBitmap mask(::CreateBitmap(16, 16, 1, 1, std::vector<std::uint8_t>(32, 0).data()));
    ICONINFO info{TRUE, 0, 0, mask.Get(), colour.Get()};
    THIcon icon(::CreateIconIndirect(&info));
    ::SendMessageW(h, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon.Get()));
    shot = Snapshot(form);
    // The icon is 16 wide and starts at x = 12, so 20 is its middle; 16 is half the strip's height
    // of 32. The window then gives the icon up before the handle's owner destroys it.
    EXPECT_EQ(PixelOf(*shot, 12 + 8, 16), clLime) << "the icon at the left of the strip";
    ::SendMessageW(h, WM_SETICON, ICON_SMALL, 0);
  }

  // A click on the close button closes the form.
  SendMouse(bar->Handle(), WM_LBUTTONDOWN, close.CenterPoint().X, close.CenterPoint().Y, MK_LBUTTON);
  SendMouse(bar->Handle(), WM_LBUTTONUP, close.CenterPoint().X, close.CenterPoint().Y);
  EXPECT_TRUE(closing);

  // Turned off, the system caption comes back and the panel is hidden.
  tb.SetEnabled(false);
  ::ClientToScreen(h, &(origin = POINT{0, 0}));
  // The window has not moved, so its old top still serves: the client area now starts below it,
  // under the caption.
  EXPECT_GT(origin.y, w.top);
  EXPECT_FALSE(bar->Visible());
}

// With its own caption the form shares its window with the system in one of two ways; either way a
// maximised window's client area is exactly the monitor's work area, although the system hangs the window
// over it by a frame that depends on the style (a fixed frame is narrower than a sizing one): no strip of
// the frame shows at an edge, and nothing of the content lies off screen.
TEST(TitleBar, TheClientAreaKeepsTheFramesShareAndAMaximisedWindowFillsTheWorkArea) {
  for (const TFrameKind kind : {TFrameKind::SystemSides, TFrameKind::None})
    for (const TFormBorderStyle style : {TFormBorderStyle::bsSingle, TFormBorderStyle::bsSizeable}) {
      SCOPED_TRACE(testing::Message() << "frame kind " << int(kind) << ", border style " << int(style));
      TForm form(nullptr);
      form.SetBorderStyle(style);
      form.SetBorderIcons(biSystemMenu | biMinimize | biMaximize);
      form.SetBounds(40, 40, 320, 240);
      auto* bar = new TTitleBarPanel(&form);
      bar->SetParent(&form);
      TTitleBar& tb = form.CustomTitleBar();
      tb.SetControl(bar);
      tb.SetSystemHeight(false);
      tb.SetHeight(32);
      tb.SetFrameKind(kind);
      tb.SetEnabled(true);
      form.Show();
      HWND h = form.Handle();

      RECT w, c;
      ::GetWindowRect(h, &w);
      ::GetClientRect(h, &c);
      POINT origin{0, 0};
      ::ClientToScreen(h, &origin);
      EXPECT_EQ(origin.y, w.top) << "the client area takes the caption's place";
      if (kind == TFrameKind::None) {
        EXPECT_EQ(origin.x, w.left);
        EXPECT_EQ(c.right, w.right - w.left) << "no frame at all";
        EXPECT_EQ(c.bottom, w.bottom - w.top);
        form.SetClientSize(300, 200);
        EXPECT_EQ(form.BoundsRect().Width(), 300) << "the window is its client area";
      } else {
        EXPECT_GT(origin.x, w.left) << "the system's side frame stays";
        EXPECT_LT(c.bottom, w.bottom - w.top - (origin.y - w.top)) << "and its bottom frame";
      }

      const int restored = form.Width();
      ::ShowWindow(h, SW_MAXIMIZE);
      ASSERT_TRUE(::IsZoomed(h));
      MONITORINFO info{};
      info.cbSize = sizeof(info);
      ::GetMonitorInfoW(::MonitorFromWindow(h, MONITOR_DEFAULTTONEAREST), &info);
      ::GetClientRect(h, &c);
      ::ClientToScreen(h, &(origin = POINT{0, 0}));
      EXPECT_EQ(TRect(origin.x, origin.y, origin.x + c.right, origin.y + c.bottom), TRect(info.rcWork));
      EXPECT_EQ(bar->BoundsRect(), TRect(0, 0, c.right, 32)) << "the strip along the top of the screen";

      ::ShowWindow(h, SW_RESTORE);
      ::GetWindowRect(h, &w);
      EXPECT_EQ(TRect(w).Width(), restored) << "restored to its size";
    }
}

// A message window hears a thread of its own: what the thread posts is handled on the window's thread, in
// order; what the handler leaves gets the default handling, and a handler's exception is reported.
TEST(MessageWindow, PostedMessagesReachTheHandlerOnTheWindowsThread) {
  std::vector<WPARAM> seen;
  bool onOtherThread = false;
  const DWORD self = ::GetCurrentThreadId();
  TMessageWindow window([&](UINT msg, WPARAM w, LPARAM, LRESULT& result) {
    if (msg == WM_APP + 3) throw Exception(L"a failing handler");
    if (msg != WM_APP + 1) return false;
    onOtherThread |= ::GetCurrentThreadId() != self;
    seen.push_back(w);
    result = 42;
    return true;
  });
  ASSERT_TRUE(window);
  std::thread poster([&] {
    for (WPARAM i = 1; i <= 3; ++i)
      EXPECT_TRUE(window.Post(WM_APP + 1, i));
  });
  poster.join();
  ASSERT_TRUE(PumpUntil([&] { return seen.size() == 3; }));
  EXPECT_EQ(seen, (std::vector<WPARAM>{1, 2, 3}));
  EXPECT_FALSE(onOtherThread);
  EXPECT_EQ(::SendMessageW(window.Handle(), WM_APP + 1, 7, 0), 42);
  EXPECT_EQ(::SendMessageW(window.Handle(), WM_APP + 2, 0, 0), 0) << "left to the default handling";

  String reported;
  Application->OnException = [&](TObject*, std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const Exception& x) {
      reported = x.Message();
    }
  };
  EXPECT_EQ(::SendMessageW(window.Handle(), WM_APP + 3, 0, 0), 0);
  Application->OnException = nullptr;
  EXPECT_EQ(reported, L"a failing handler");
}

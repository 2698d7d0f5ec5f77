// The main-thread checks, built with SIGROVE_THREAD_CHECKS on: making a window, a timer, or painting, when
// asked for on a worker, raise EAssertionFailed there before anything changes; the same calls on the main
// thread go through.

#include "platform/Threads.h"
#include "platform/win32/ExtCtrls.h"
#include "platform/win32/Forms.h"
#include "platform/win32/Forms_testutil.h"
#include "platform/win32/StdCtrls.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

using namespace plat;

namespace {

// Runs Call on a new thread and answers the message of the EAssertionFailed it raised ("" for none, or
// the name of another exception).
std::wstring OnAWorker(const std::function<void()>& Call) {
  std::wstring raised;
  std::thread worker([&] {
    try {
      Call();
    } catch (const EAssertionFailed& e) {
      raised = e.Message();
    } catch (const std::exception& e) {
      raised = L"another exception: " + Utf8ToWide(e.what());
    }
  });
  worker.join();
  return raised;
}

} // namespace

TEST(MainThreadChecks, AWorkerIsStoppedBeforeItMakesAWindowATimerOrPaints) {
  Application->Initialize();
  ASSERT_TRUE(IsMainThread());
  auto form = std::make_unique<TForm>(nullptr);
  form->SetBounds(40, 40, 200, 120);
  auto* label = new TLabel(form.get());
  label->SetParent(form.get());
  label->SetCaption(L"text");
  TTimer timer(nullptr);
  timer.SetEnabled(false);
  timer.SetInterval(10);
  int ticks = 0;
  timer.OnTimer = [&](TObject*) { ++ticks; };

  struct Case {
    const char* What;
    std::function<void()> Call;
    const wchar_t* Words;
  };
  // Before the form's window exists.
  for (const Case& c :
       {Case{"a window", [&] { (void)form->Handle(); }, L"Making a window"},
        Case{"a timer", [] { TTimer other(nullptr); }, L"Making a timer"},
        Case{"a timer started", [&] { timer.SetEnabled(true); }, L"Starting or stopping a timer"},
        Case{"a timer's interval", [&] { timer.SetInterval(20); }, L"Changing a timer"}}) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(OnAWorker(c.Call),
              std::wstring(c.Words) +
                  L" must run on the main thread; a worker hands it over with TThread::Synchronize.");
  }
  EXPECT_FALSE(form->HandleAllocated()) << "no window made on the worker";
  EXPECT_FALSE(timer.Enabled());
  EXPECT_EQ(timer.Interval(), 10u);

  // The same on the main thread, then painting from a worker once the window exists.
  form->Show();
  ASSERT_TRUE(test::PumpUntil([&] { return form->Showing(); }));
  timer.SetEnabled(true);
  ASSERT_TRUE(test::PumpUntil([&] { return ticks > 0; }));
  timer.SetEnabled(false);
  auto bitmap = std::make_unique<TBitmap>(200, 120, TPixelFormat::pf32bit);
  const HDC dc = bitmap->Canvas().Handle();
  for (const Case& c :
       {Case{"an update", [&] { form->Update(); }, L"Painting a control"},
        Case{"a repaint", [&] { form->Repaint(); }, L"Invalidating a control"},
        Case{"a windowless control's repaint", [&] { label->Repaint(); }, L"Invalidating a control"},
        Case{"painting into a bitmap", [&] { form->PaintTo(dc, 0, 0); }, L"Painting a control"},
        Case{"a control's canvas", [&] { form->Canvas().FillRect(TRect(0, 0, 5, 5)); },
             L"Drawing on a control's canvas"}}) {
    SCOPED_TRACE(c.What);
    const std::wstring raised = OnAWorker(c.Call);
    EXPECT_EQ(raised.substr(0, raised.find(L" must run")), c.Words) << raised;
  }
  form->Repaint();
  form->PaintTo(dc, 0, 0);
  form->Canvas().FillRect(TRect(0, 0, 5, 5));
  test::PumpFor(20);
}

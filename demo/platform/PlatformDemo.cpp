// The form library on its own: a form with a header panel, labels, a PNG with alpha, a label that a
// timer updates, and a worker thread that hands its result to the main thread.

#include "platform/Threads.h"
#include "platform/win32/Forms.h"
#include "platform/win32/Imaging.h"
#include "platform/win32/StdCtrls.h"

#include <cmath>
#include <memory>
#include <string>

using namespace plat;

namespace {

// Colours the screenshot test looks for.
constexpr TColor HeaderColor = MakeColor(0, 120, 212);
constexpr TColor WaitingColor = MakeColor(128, 128, 128);
constexpr TColor DoneColor = MakeColor(0, 160, 0);

// A windowless control that draws a PNG at its own size, over whatever lies beneath.
class TPngBox : public TGraphicControl {
public:
  explicit TPngBox(TComponent* AOwner) : TGraphicControl(AOwner) {}
  TPngImage& Png() { return FPng; }

protected:
  void Paint() override { Canvas().Draw(0, 0, FPng); }

private:
  TPngImage FPng;
};

// A red disc: opaque inside radius 20, half transparent out to radius 30, clear beyond.
void MakeDisc(TPngImage& png) {
  TRawImage raw;
  raw.Width = raw.Height = 64;
  raw.HasAlpha = true;
  raw.Pixels.assign(64 * 64 * 4, 0);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const double r = std::hypot(x - 31.5, y - 31.5);
      std::uint8_t* p = raw.Row(y) + x * 4;
      p[0] = 0;   // blue
      p[1] = 0;   // green
      p[2] = 255; // red
      p[3] = r < 20 ? 255 : r < 30 ? 128 : 0;
    }
  png.SetRawImage(raw);
}

class TDemoForm : public TForm {
public:
  explicit TDemoForm(TComponent* AOwner) : TForm(AOwner) {
    SetCaption(L"Sigrove platform demo");
    SetBorderStyle(TFormBorderStyle::bsSingle);
    SetBorderIcons(biSystemMenu | biMinimize);
    SetPosition(TPosition::poScreenCenter);
    SetColor(clWhite);
    Font().SetName(L"Segoe UI");
    Font().SetHeight(-14);
    Font().SetColor(MakeColor(32, 32, 32));
    SetClientSize(400, 260);

    auto* header = new TPanel(this);
    header->SetBevelOuter(TBevelCut::bvNone);
    header->SetShowCaption(false);
    header->SetParentBackground(false);
    header->SetColor(HeaderColor);
    header->SetHeight(60);
    header->SetAlign(TAlign::alTop);
    header->SetParent(this);

    auto* title = new TLabel(this);
    title->SetTransparent(true);
    title->Font().SetHeight(-26);
    title->Font().SetStyle(fsBold);
    title->Font().SetColor(clWhite);
    title->SetCaption(L"Sigrove");
    title->SetLeft(16);
    title->SetTop(12);
    title->SetHint(L"The form library, on its own");
    title->SetShowHint(true);
    title->SetParent(header);

    FTicks = new TLabel(this);
    FTicks->SetBounds(16, 76, 200, 20);
    FTicks->SetCaption(L"Ticks: 0");
    FTicks->SetParent(this);

    FWorkerLabel = new TLabel(this);
    FWorkerLabel->SetBounds(16, 104, 200, 20);
    FWorkerLabel->SetCaption(L"Worker: waiting...");
    FWorkerLabel->SetParent(this);

    FStatus = new TPanel(this);
    FStatus->SetBevelOuter(TBevelCut::bvNone);
    FStatus->SetShowCaption(false);
    FStatus->SetParentBackground(false);
    FStatus->SetColor(WaitingColor);
    FStatus->SetBounds(16, 136, 40, 40);
    FStatus->SetParent(this);

    auto* wrapped = new TLabel(this);
    wrapped->SetWordWrap(true);
    wrapped->SetBounds(16, 190, 250, 20);
    wrapped->SetCaption(L"Labels wrap their words when the text is longer than their width.");
    wrapped->SetParent(this);

    auto* disc = new TPngBox(this);
    disc->SetBounds(300, 80, 64, 64);
    MakeDisc(disc->Png());
    disc->SetParent(this);

    auto* timer = new TTimer(this);
    timer->SetInterval(100);
    timer->OnTimer = [this](TObject*) { FTicks->SetCaption(L"Ticks: " + std::to_wstring(++FTickCount)); };

    OnShow = [this](TObject*) { StartWorker(); };
  }

private:
  void StartWorker() {
    if (FWorkerStarted) return;
    FWorkerStarted = true;
    // The worker computes off the main thread and hands the result over; a form that is gone by then
    // drops the hand-over.
    TComponentRef self(this);
    TThread* worker = TThread::CreateAnonymousThread([this, self] {
      TThread::Sleep(300);
      long long sum = 0;
      for (int i = 1; i <= 1000; ++i)
        sum += i;
      TThread::Synchronize(self, [this, sum] {
        FWorkerLabel->SetCaption(L"Worker: finished, sum " + std::to_wstring(sum));
        FStatus->SetColor(DoneColor);
      });
    });
    worker->Start();
  }

  TLabel* FTicks = nullptr;
  TLabel* FWorkerLabel = nullptr;
  TPanel* FStatus = nullptr;
  int FTickCount = 0;
  bool FWorkerStarted = false;
};

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  try {
    Application->Initialize();
    Application->SetMainFormOnTaskBar(true);
    Application->SetTitle(L"Sigrove platform demo");
    Application->CreateForm<TDemoForm>();
    Application->Run();
  } catch (...) {
    Application->HandleException(nullptr);
    return 1;
  }
  ShutdownSynchronize();
  return 0;
}

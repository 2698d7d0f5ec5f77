// A window that fades from a dark grey to the accent blue, one TIntAni step at a time.
//
//   sigrove-fade-demo [--log FILE] [--hold MS]
//
// The fade starts 3 s after the window shows and takes 1.2 s. With --log the program writes "shown" when
// its window is on screen and "done" when the fade has ended, one line each, so that a script can take its
// pictures at the right moments; with --hold it closes itself that many milliseconds after the fade.

#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "animation/Lum.Animations.h"
#include "platform/win32/ExtCtrls.h"
#include "platform/win32/Forms.h"

namespace {

constexpr plat::TColor kFrom = 0x00202020; // dark grey
constexpr plat::TColor kTo = 0x00D77800;   // RGB(0, 120, 215)

// Value 0 gives From, 255 gives To, channel by channel.
plat::TColor Blend(plat::TColor From, plat::TColor To, int Value) {
  plat::TColor Result = 0;
  for (int Shift = 0; Shift < 24; Shift += 8) {
    const int A = static_cast<int>((From >> Shift) & 0xFF);
    const int B = static_cast<int>((To >> Shift) & 0xFF);
    const int C = A + (B - A) * Value / 255;
    Result |= static_cast<plat::TColor>(C & 0xFF) << Shift;
  }
  return Result;
}

struct TOptions {
  std::wstring LogPath;
  unsigned HoldMs = 0;
};

TOptions ReadOptions() {
  TOptions Options;
  int Count = 0;
  LPWSTR* Args = ::CommandLineToArgvW(::GetCommandLineW(), &Count);
  if (!Args) return Options;
  for (int i = 1; i + 1 < Count; ++i) {
    const std::wstring Name = Args[i];
    if (Name == L"--log")
      Options.LogPath = Args[++i];
    else if (Name == L"--hold")
      Options.HoldMs = static_cast<unsigned>(std::wcstoul(Args[++i], nullptr, 10));
  }
  ::LocalFree(Args);
  return Options;
}

void Note(const std::wstring& Path, const char* Line) {
  if (Path.empty()) return;
  if (FILE* F = ::_wfopen(Path.c_str(), L"ab")) {
    std::fputs(Line, F);
    std::fputc('\n', F);
    std::fclose(F);
  }
}

class TFadeForm : public plat::TForm {
public:
  TFadeForm(plat::TComponent* AOwner, TOptions Options) : plat::TForm(AOwner), FOptions(std::move(Options)) {
    SetCaption(L"Sigrove fade");
    SetPosition(plat::TPosition::poDesigned);
    SetBounds(100, 100, 480, 300);
    SetColor(kFrom);
    OnShow = [this](plat::TObject*) { StartFade(); };
    FClose = new plat::TTimer(this); // owned, and freed, by the form
    FClose->SetEnabled(false);
    FClose->OnTimer = [this](plat::TObject*) {
      FClose->SetEnabled(false);
      Close();
    };
  }

private:
  void StartFade() {
    if (FStarted) return;
    FStarted = true;
    auto* Fade = new lum::TIntAni(
        true, lum::TAniKind::akInOut, lum::TAniFunctionKind::afkSine, 0, 255,
        [this](int Value) { SetColor(Blend(kFrom, kTo, Value)); },
        [this] {
          Note(FOptions.LogPath, "done");
          if (FOptions.HoldMs) {
            FClose->SetInterval(FOptions.HoldMs);
            FClose->SetEnabled(true);
          }
        });
    // The fade talks to this form only: if the form goes first, the fade stops.
    Fade->SetSyncTarget(this);
    Fade->SetDelayStartTime(3000);
    Fade->SetDuration(1200);
    Fade->SetStep(40);
    Fade->Start();
    Note(FOptions.LogPath, "shown");
  }

  TOptions FOptions;
  plat::TTimer* FClose = nullptr;
  bool FStarted = false;
};

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  try {
    plat::Application->Initialize();
    plat::Application->SetTitle(L"Sigrove fade");
    plat::Application->CreateForm<TFadeForm>(ReadOptions());
    plat::Application->Run();
    return 0;
  } catch (const plat::Exception& E) {
    ::MessageBoxW(nullptr, E.Message().c_str(), L"Sigrove fade", MB_OK | MB_ICONERROR);
  } catch (const std::exception& E) {
    ::MessageBoxA(nullptr, E.what(), "Sigrove fade", MB_OK | MB_ICONERROR);
  }
  return 1;
}

#pragma once
// TForm1, the main window: the drop view that invites a file, the analysis view that shows what the file
// is, and the flow between them.
//
// A path reaches the window through OpenFile (from the open dialog, a drop or the command line). OpenFile
// shows at once what the name tells (name, extension, the shell's icon of the type), switches to the
// loading sub-view and starts one worker. The worker pauses, reads the file's leading bytes, fetches an
// executable's own icon and hands its result to the main thread, which shows it, but only while the file
// it analysed is still the window's file: the type on screen always belongs to the name on screen. A file
// that cannot be read brings the drop view back with the reason.

#include "app/ContextMenu.h"
#include "app/FileCatcher.h"
#include "controls/Lum.Forms.h"
#include "controls/Lum.Panels.h"
#include "controls/Lum.Progress.h"
#include "controls/Vex.Visual.Image.h"
#include "identify/Vex.Files.h"
#include "platform/win32/Dialogs.h"
#include "platform/win32/Forms.h"
#include "platform/win32/StdCtrls.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace app {

// A value read and written under its own lock, so that a string is never read while it is replaced.
template <class T> class TGuarded {
public:
  TGuarded() = default;
  explicit TGuarded(T Value) : FValue(std::move(Value)) {}
  TGuarded(const TGuarded&) = delete;
  TGuarded& operator=(const TGuarded&) = delete;

  T Get() const {
    std::lock_guard lock(FLock);
    return FValue;
  }
  void Set(T Value) {
    std::lock_guard lock(FLock);
    FValue = std::move(Value);
  }

private:
  mutable std::mutex FLock;
  T FValue{};
};

// The words for why a file could not be read ("It is in use by another program."), from the failure the
// detector raised.
plat::String ReadFailureReason(std::exception_ptr Failure);

class TForm1 : public lum::FXForm {
public:
  explicit TForm1(plat::TComponent* AOwner);
  ~TForm1() override;

  // The path last handed to OpenFile (also one that did not exist).
  TGuarded<plat::String> FileName;
  // Its extension without the dot, in the name's own letter case; empty when it has none.
  TGuarded<plat::String> FileExtension;
  // The type shown by the last result; Unknown until the first.
  TGuarded<vex::TFileType> FileType{vex::TFileType::Unknown};

  // The drop view.
  plat::TPanel* Drop_Panel = nullptr;
  plat::TLabel* Label1 = nullptr;     // the open-file glyph
  plat::TLabel* Label2 = nullptr;     // "Drop a file here"
  plat::TLabel* Label4 = nullptr;     // "Oops. That file cannot be read", after a failed read
  plat::TLabel* Read_Error = nullptr; // which file, and why
  // The analysis view.
  lum::FXPanel* File_Analys = nullptr;
  plat::TLabel* File_Name = nullptr;
  vex::VImage* File_Type = nullptr;
  plat::TLabel* File_Ext = nullptr;
  plat::TLabel* Label3 = nullptr;
  lum::FXPanel* File_Loaded = nullptr;
  plat::TLabel* Label5 = nullptr;
  plat::TLabel* Label7 = nullptr; // the type's description
  lum::FXPanel* FXPanel2 = nullptr;
  plat::TLabel* Bit_1 = nullptr;
  plat::TLabel* Bit_2 = nullptr;
  plat::TLabel* Label6 = nullptr; // the type's short name
  lum::FXPanel* File_Loading = nullptr;
  plat::TLabel* Label9 = nullptr;
  lum::FXProgress* FXProgress1 = nullptr;
  plat::TOpenDialog* OpenDialog1 = nullptr;
  // Right click, the context-menu key and Shift+F10 (made in FormCreate).
  std::unique_ptr<TContextMenu> ContextMenu;

  // The pause before a worker reads, so the loading view is always seen.
  static constexpr unsigned AnalysisPauseMs = 300;
  // What a worker runs to tell the type; tests slow it down or count it. Taken with each file.
  std::function<vex::TFileType(const plat::String&)> Detector = [](const plat::String& Path) {
    return vex::DetectFileType(Path);
  };

  // Main thread. Shows the file and starts its analysis; a path that is not an existing file only
  // changes FileName.
  void OpenFile(const plat::String& AFileName);
  // Main thread. The loading sub-view with "Unknown" in the result labels.
  void ResetOpen();
  // Main thread. Starts a worker for the file on screen.
  void LoadFile();
  // Any thread. An executable's own icon when the extension is exactly "exe"; nullptr otherwise and when
  // the icon cannot be had.
  static std::unique_ptr<plat::TPngImage> LoadIcon(const plat::String& AFileName);
  // Main thread. Shows Text in Label, cut with an ellipsis where it would pass the right edge of the
  // label's panel (less FitMargin): the whole text is then the label's hint.
  void ShowFitted(plat::TLabel* Label, const plat::String& Text);
  static constexpr int FitMargin = 12; // pixels at 96 DPI
  // Main thread. Shows FileType in the result sub-view.
  void FileLoaded();
  // Main thread. Opens the first of the paths that is an existing file (relative paths count from the
  // current folder), as a drop of them would.
  void OpenFirstExisting(const std::vector<plat::String>& Paths);

  void Drop_PanelClick(plat::TObject* Sender);
  void FormCreate(plat::TObject* Sender);
  void FormCloseQuery(plat::TObject* Sender, bool& CanClose);
  // The themed form's theme-change event: the labels follow the theme's foreground.
  void FormThemeChange(plat::TObject* Sender, lum::FXThemeType ThemeChange, bool DarkTheme, lum::TColor Accent);
  // Gives every label that Component (and each windowed control it owns) owns, except the result line's
  // (Tag 1), the theme manager's foreground colour of the moment.
  static void ApplyLabelColors(plat::TComponent* Component);

  // What the workers did, kept by the workers' shared state, so it can be read after the window is gone.
  struct TWorkCounters {
    std::atomic<int> Alive{0};     // worker threads started and not yet ended
    std::atomic<int> PeakAlive{0}; // the most at once
    std::atomic<int> HandOversQueued{0};
    std::atomic<int> HandOversRun{0}; // results that reached the window
  };
  std::shared_ptr<const TWorkCounters> WorkCounters() const;

  // Whether the window is registered as a drop target.
  bool AcceptsDrops() const noexcept { return FAcceptDrops; }

  void WndProc(plat::TMessage& Message) override;

protected:
  void CreateWnd() override;
  void KeyDown(WORD& Key, plat::TShiftState Shift) override;

private:
  struct TAnalysis;
  struct TWorkSlot;

  void BuildDesign();
  void WMDropFiles(plat::TMessage& Message);
  bool WantsContextMenu(const plat::TMessage& Message);
  void AnalysisDone(std::uint64_t Generation, TAnalysis& Result);
  void ShowReadError(const plat::String& Path, const plat::String& Reason);

  std::shared_ptr<TWorkSlot> FWork;
  bool FAcceptDrops = false;
  bool FPainted = false; // the first paint was noted in the start-up timeline
  plat::String FSupersededDrop; // the file of a drop that a queued drop replaced
};

} // namespace app

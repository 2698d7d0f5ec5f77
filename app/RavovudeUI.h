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
//
// When the name's extension contradicts a certain type, a line under the description says so ("Named
// .png, but the content is JPEG") beside a link that renames the file ("Rename to photo.jpg"); after a
// rename the window shows the new name and offers to undo it (the link, or Ctrl+Z).

#include "app/ContextMenu.h"
#include "app/DropArea.h"
#include "app/FileCatcher.h"
#include "app/Intake.h"
#include "app/LinkButton.h"
#include "controls/Lum.Forms.h"
#include "controls/Lum.Panels.h"
#include "controls/Lum.Progress.h"
#include "controls/Vex.Visual.Image.h"
#include "identify/Vex.Catalogue.h"
#include "identify/Vex.Identify.h"
#include "identify/Vex.Rename.h"
#include "identify/Vex.Verdict.h"
#include "identify/Vex.Words.h"
#include "platform/win32/Accessible.h"
#include "platform/TextFit.h"
#include "platform/win32/Dialogs.h"
#include "platform/win32/Forms.h"
#include "platform/win32/StdCtrls.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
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

class TForm1 : public lum::FXForm {
public:
  explicit TForm1(plat::TComponent* AOwner);
  ~TForm1() override;

  // The file on screen: the path last handed to OpenFile that was an existing file.
  TGuarded<plat::String> FileName;
  // Its extension without the dot, in the name's own letter case; empty when it has none.
  TGuarded<plat::String> FileExtension;
  // The type shown by the last result; Unknown until the first.
  TGuarded<vex::TFileType> FileType{vex::TFileType::Unknown};
  // The whole answer of the last result: the format and the evidence.
  TGuarded<vex::TIdentity> Identity;

  // The drop view.
  TDropArea* Drop_Panel = nullptr;
  plat::TLabel* Label1 = nullptr;     // the open-file glyph
  plat::TLabel* Label2 = nullptr;     // "Drop a file here"
  plat::TLabel* Label4 = nullptr;     // "Oops. That file cannot be read", after a failed read
  plat::TLabel* Read_Error = nullptr; // which file, and why
  // The analysis view.
  lum::FXPanel* File_Analys = nullptr;
  plat::TLabel* File_Name = nullptr;
  vex::VImage* File_Type = nullptr;
  plat::TLabel* File_Ext = nullptr;
  plat::TLabel* Intake_Note = nullptr; // "3 more files were not opened"
  plat::TLabel* Label3 = nullptr;
  lum::FXPanel* File_Loaded = nullptr;
  plat::TLabel* Label5 = nullptr;
  plat::TLabel* Label7 = nullptr; // the type's description
  // "Identified as: Word document (docx)": the catalogue's answer, where it says more than the result line.
  plat::TLabel* Precise_Text = nullptr;
  plat::TLabel* Verdict_Glyph = nullptr; // a caution sign, or a check mark after a rename
  plat::TLabel* Verdict_Text = nullptr;  // what the name says against the content; a rename's outcome
  TLinkButton* Verdict_Action = nullptr; // "Rename to photo.jpg", or "Undo"
  plat::TLabel* Verdict_Note = nullptr;  // in the link's place, why a rename or undo is not offered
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

  // Main thread. Stores the path in FileName; an existing file is shown and its analysis starts, while a
  // folder or a path that does not exist changes nothing on screen.
  void OpenFile(const plat::String& AFileName);
  // The file on screen, which the menu's file items, the rename and its undo act on: the last existing
  // file opened (or the name a rename gave it), not a folder or missing path stored since.
  const plat::String& ShownFile() const noexcept { return FShownFile; }
  // Main thread. Opens what a drop, a paste or the command line chose, and says what was left out.
  void TakeIn(const TIntakeChoice& Choice);
  // Main thread. Ctrl+V: the file copied in Explorer, or a path copied as text.
  void PasteFile();
  // Main thread. The loading sub-view with "Unknown" in the result labels.
  void ResetOpen();
  // Main thread. Starts a worker for the file on screen.
  void LoadFile();
  // Any thread. An executable's own icon when the extension is exactly "exe"; nullptr otherwise and when
  // the icon cannot be had.
  static std::unique_ptr<plat::TPngImage> LoadIcon(const plat::String& AFileName);
  // Main thread. Shows Text in Label, cut with an ellipsis (at the end, or in the middle for a file name,
  // which keeps its extension) where it would pass TextRoom: the whole text is then the label's hint.
  void ShowFitted(plat::TLabel* Label, const plat::String& Text, plat::TEllipsis Kind = plat::TEllipsis::End);
  // Main thread. The width a line of text in Label may take: from the label's left edge to the right edge
  // of the content column, the result panel's (which keeps the window's own padding to its edge).
  int TextRoom(const plat::TControl& Label) const;
  // Text in Font cut to fit Room pixels, measured as a label draws it.
  static plat::TFittedText FitLine(const plat::TFont& Font, int Room, const plat::String& Text,
                                   plat::TEllipsis Kind);
  static constexpr int ReadErrorHeight = 40; // the error's designed height (two lines), pixels at 96 DPI
  static constexpr int DescriptionGap = 6;   // after "Description:" (its designed width), pixels at 96 DPI
  // Main thread. Shows FileType in the result sub-view.
  void FileLoaded();
  // Main thread. The identity the result line shows: the catalogue's answer for the file, or, when
  // FileType was set on its own, the catalogue's row of that type without evidence.
  vex::TIdentity ShownIdentity();

  // Main thread. The rename the result on screen calls for; Needed is false when the name fits, when no
  // result shows, and after a rename (until it is undone).
  vex::TExtensionFix PendingFix();
  // Main thread. Renames the file on screen to the name its content calls for, never over another file;
  // on failure the verdict line says why and nothing changes.
  void RenameFile();
  // Main thread. Whether the last rename can be undone, and undoing it: the old name again, when the new
  // name is still there and the old one free. The last rename is kept while other files are shown, and
  // offered again when its file shows again, unchanged.
  bool CanUndoRename() const;
  void UndoRename();
  // The verdict line's caution colour for a background: the system's caution tone, made to reach 4.5:1.
  static plat::TColor CautionColor(bool Dark, plat::TColor Background);
  // What the result line and the verdict are drawn on.
  static plat::TColor ResultBackground();
  // Main thread. Opens the first of the paths that is an existing file (relative paths count from the
  // current folder), as a drop of them would.
  void OpenFirstExisting(const std::vector<plat::String>& Paths);

  void Drop_PanelClick(plat::TObject* Sender);
  void FormCreate(plat::TObject* Sender);
  void FormCloseQuery(plat::TObject* Sender, bool& CanClose);
  // The themed form's theme-change event: the labels follow the theme's foreground.
  void FormThemeChange(plat::TObject* Sender, lum::FXThemeType ThemeChange, bool DarkTheme,
                       lum::TColor Accent);
  // Gives every label that Component (and each windowed control it owns) owns, except the result line's
  // (Tag 1), the theme manager's foreground colour of the moment.
  static void ApplyLabelColors(plat::TComponent* Component);

  // Whether the window is registered as a drop target.
  bool AcceptsDrops() const noexcept { return FAcceptDrops; }

  void WndProc(plat::TMessage& Message) override;

protected:
  void CreateWnd() override;
  void KeyDown(WORD& Key, plat::TShiftState Shift) override;

private:
  // The tests' way in (app/RavovudeUI_testseam.h): the detector a worker runs and the workers' counts.
  friend struct TForm1Seam;

  // What a worker runs to tell the type. Taken with each file.
  std::function<vex::TIdentity(const plat::String&)> Detector = [](const plat::String& Path) {
    // Read as the window's detector reads: letting others only read the file, so one another program
    // holds open for writing is "in use".
    return vex::IdentifyFile(std::filesystem::path(Path), vex::TPathKind::Unchecked,
                             vex::TSharing::ReadersOnly);
  };
  // What the workers did, kept by the workers' shared state, so it can be read after the window is gone.
  struct TWorkCounters {
    std::atomic<int> Alive{0};     // worker threads started and not yet ended
    std::atomic<int> PeakAlive{0}; // the most at once
    std::atomic<int> HandOversQueued{0};
    std::atomic<int> HandOversRun{0}; // results that reached the window
  };
  std::shared_ptr<const TWorkCounters> WorkCounters() const;

  struct TAnalysis;
  struct TWorkSlot;

  void BuildDesign();
  // The window's icons at the sizes of its DPI.
  void SendIcons();
  // The texts cut to fit their room shown again from their whole text (after a change of scale).
  void RefitTexts();
  // Main thread. The result's lines (type, description, evidence, verdict) for the result on screen.
  void ShowResult();
  // Main thread. The verdict's rows under the precise answer, or in its place when it is not shown.
  void PlaceVerdictRows();
  // The rows under the description, in design units: the precise answer's, the verdict's, the link's.
  static constexpr int kPreciseTop = 65, kRowHeight = 16, kLinkHeight = 18;
  void WMDropFiles(plat::TMessage& Message);
  bool WantsContextMenu(const plat::TMessage& Message);
  void AnalysisDone(std::uint64_t Generation, TAnalysis& Result);
  void ShowReadError(const plat::String& Path, const plat::String& Reason);
  // The drop view again with Text where the read error shows (a folder dropped, say).
  void ShowIntakeProblem(const plat::String& Text);
  // The drop view with Text in the error's place (and the "cannot be read" line above it for a read
  // error); Hint, when given, is the whole of a cut name.
  void ShowOnDropView(const plat::String& Text, const plat::String& Hint, bool ReadError);
  // The verdict line for the result on screen (hidden when there is nothing to say).
  void ShowVerdict();
  // The description beside its caption, a designed gap after the caption's measured width at every scale.
  void PlaceDescription();
  // After a rename or undo refused because the file changed: the file read again, and a note that says so.
  void ShowChanged(const plat::String& Path, const plat::String& Note);
  // Shows Path as the file on screen under the result already shown (a rename, an undo): name, extension,
  // the shell's icon of the type, and the verdict on the new name.
  void ShowName(const plat::String& Path);
  // What OpenFile and ShowName share. Takes Path as the shown file and its extension (no tooltip of the
  // previous name stays); then shows the name lines, and the shell's icon of the extension.
  void TakeName(const plat::String& Path);
  void ShowNameLines();
  void ShowShellIcon();
  // Before + Name + After, with Name cut short ("…") until the whole fits Room pixels in Font.
  static plat::String FitNameInSentence(const plat::TFont& Font, int Room, const plat::String& Before,
                                        const plat::String& Name, const plat::String& After);

  std::shared_ptr<TWorkSlot> FWork;
  bool FAcceptDrops = false;
  bool FPainted = false;         // the first paint was noted in the start-up timeline
  TIntakeChoice FSupersededDrop; // the choice of a drop that a queued drop replaced
  plat::String FShownFile;       // the file on screen (ShownFile)
  // The last rename, while it can be undone: the names before and after, and the format it was read as.
  struct TLastRename {
    plat::String From, To;
    const vex::TFormat* Format = nullptr;
  } FLastRename;
  plat::String FVerdictProblem;                     // why the last rename or undo did not happen
  vex::TExtensionFix FFix;                          // the verdict on the shown name, for the result on screen
  std::pair<plat::String, plat::String> FReadError; // the path and reason of the read error on screen
};

} // namespace app

#pragma once
// TOpenDialog: the system's dialog for choosing a file to open.

#include "platform/Classes.h"
#include "platform/win32/Graphics.h"

#include <windows.h>

#include <cstdint>
#include <vector>

namespace plat {

enum TOpenOption : std::uint32_t {
  ofReadOnly = 1u << 0,         // the read-only box starts ticked (and tells whether it was)
  ofHideReadOnly = 1u << 1,     // no read-only box
  ofNoChangeDir = 1u << 2,      // the process's current folder stays as it was
  ofAllowMultiSelect = 1u << 3, // several files may be chosen (Files)
  ofPathMustExist = 1u << 4,    // a typed folder must exist
  ofFileMustExist = 1u << 5,    // a typed file must exist
  ofEnableSizing = 1u << 6,     // the dialog can be resized
  ofShowHidden = 1u << 7,       // hidden files are listed
  ofNoDereferenceLinks = 1u << 8
};
using TOpenOptions = std::uint32_t;

// A dialog the system could not show (not a cancel).
class EDialogError : public Exception {
public:
  using Exception::Exception;
};

class TOpenDialog : public TComponent, public TObject {
public:
  explicit TOpenDialog(TComponent* AOwner);

  // "Caption|Pattern|Caption|Pattern...", for example "Any file|*" or "Pictures|*.png;*.jpg".
  const String& Filter() const noexcept { return FFilter; }
  void SetFilter(const String& v) { FFilter = v; }
  // 1-based index of the selected filter entry; updated after Execute.
  int FilterIndex() const noexcept { return FFilterIndex; }
  void SetFilterIndex(int v) { FFilterIndex = v; }
  TOpenOptions Options() const noexcept { return FOptions; }
  void SetOptions(TOpenOptions v) { FOptions = v; }
  const String& Title() const noexcept { return FTitle; }
  void SetTitle(const String& v) { FTitle = v; }
  const String& InitialDir() const noexcept { return FInitialDir; }
  void SetInitialDir(const String& v) { FInitialDir = v; }
  // Appended to a typed name without an extension ("txt", no dot).
  const String& DefaultExt() const noexcept { return FDefaultExt; }
  void SetDefaultExt(const String& v) { FDefaultExt = v; }

  // The chosen file (the first of several); before Execute, the name the dialog starts with.
  const String& FileName() const noexcept { return FFileName; }
  void SetFileName(const String& v) { FFileName = v; }
  // Every chosen file, full paths.
  const std::vector<String>& Files() const noexcept { return FFiles; }

  // Shows the dialog, owned by ParentWnd (by default the active window). True when the user confirmed a
  // file; false when they cancelled. Raises EDialogError when the system could not show it.
  bool Execute(HWND ParentWnd = nullptr);

  // The filter in the system's form: each '|' becomes a NUL, and the list ends with two NULs. An entry
  // whose pattern is missing gets "*".
  static String SystemFilter(const String& Filter);

private:
  String FFilter;
  int FFilterIndex = 1;
  TOpenOptions FOptions = ofHideReadOnly | ofEnableSizing;
  String FTitle;
  String FInitialDir;
  String FDefaultExt;
  String FFileName;
  std::vector<String> FFiles;
};

} // namespace plat

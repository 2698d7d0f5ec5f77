#pragma once
// TFileCatcher: the paths of one drop from the shell, and the release of the drop when it goes.

#include "platform/SysUtils.h"
#include "platform/win32/Graphics.h"

#include <windows.h>
#include <shellapi.h>

namespace app {

// The path at Idx of a shell drop (or of files copied to the clipboard, which hold one too), counted from
// 0 in the shell's order; empty for an index out of range. The drop is only read.
plat::String DropPathAt(HDROP Drop, int Idx);

class TFileCatcher {
public:
  // Takes the drop over: it is finished (DragFinish) when the catcher is destroyed, exactly once.
  explicit TFileCatcher(HDROP DropHandle) noexcept : fDropHandle(DropHandle) {}
  ~TFileCatcher();
  TFileCatcher(const TFileCatcher&) = delete;
  TFileCatcher& operator=(const TFileCatcher&) = delete;

  // The number of dropped paths.
  int FileCount() const;
  // Where the drop happened, in the client coordinates of the window that received it.
  plat::TPoint DropPoint() const;
  // The dropped path at Idx, counted from 0 in the shell's order; empty for an index out of range.
  plat::String GetFile(int Idx) const;

  // What finishes a drop. Tests put a counting wrapper here; everything else leaves it alone.
  using TDragFinishProc = void(WINAPI*)(HDROP);
  static TDragFinishProc DragFinishProc;

private:
  HDROP fDropHandle;
};

} // namespace app

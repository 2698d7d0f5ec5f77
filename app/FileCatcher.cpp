/*
 * Reads the paths and the drop point out of a shell drop handle, and finishes the drop when the
 * catcher that holds it is destroyed.
 */
#include "app/FileCatcher.h"

namespace app {

TFileCatcher::TDragFinishProc TFileCatcher::DragFinishProc = ::DragFinish;

TFileCatcher::~TFileCatcher() {
  if (fDropHandle != nullptr) DragFinishProc(fDropHandle);
}

int TFileCatcher::FileCount() const {
  return static_cast<int>(::DragQueryFileW(fDropHandle, 0xFFFFFFFFu, nullptr, 0));
}

plat::TPoint TFileCatcher::DropPoint() const {
  POINT p{};
  ::DragQueryPoint(fDropHandle, &p);
  return plat::TPoint(p.x, p.y);
}

plat::String DropPathAt(HDROP Drop, int Idx) {
  if (Idx < 0) return {};
  const UINT length = ::DragQueryFileW(Drop, static_cast<UINT>(Idx), nullptr, 0);
  if (length == 0) return {};
  plat::String path(length, L'\0');
  // The length from the first call leaves out the terminating NUL, while the buffer size passed
  // here must count it, hence length + 1.
  const UINT copied = ::DragQueryFileW(Drop, static_cast<UINT>(Idx), path.data(), length + 1);
  path.resize(copied);
  return path;
}

plat::String TFileCatcher::GetFile(int Idx) const {
  return DropPathAt(fDropHandle, Idx);
}

} // namespace app

#pragma once
// Drops as the shell makes them, built in a test: a DROPFILES block with wide, double-NUL-ended paths, and
// a count of the drops finished.

#include "app/FileCatcher.h"
#include "platform/win32/Handles.h"

#include <windows.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace app::test {

// The threads this process runs now.
inline int ThreadsOfThisProcess() {
  int count = 0;
  plat::THandle snap(::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  THREADENTRY32 te{};
  te.dwSize = sizeof(te);
  for (BOOL ok = ::Thread32First(snap.Get(), &te); ok; ok = ::Thread32Next(snap.Get(), &te))
    if (te.th32OwnerProcessID == ::GetCurrentProcessId()) ++count;
  return count;
}

inline HDROP MakeDrop(const std::vector<std::wstring>& Paths, POINT At) {
  std::wstring list;
  for (const auto& p : Paths)
    list += p + L'\0';
  list += L'\0';
  if (Paths.empty()) list += L'\0'; // an empty list is still two NULs
  const SIZE_T bytes = sizeof(DROPFILES) + list.size() * sizeof(wchar_t);
  HGLOBAL mem = ::GlobalAlloc(GHND, bytes);
  auto* drop = static_cast<DROPFILES*>(::GlobalLock(mem));
  drop->pFiles = sizeof(DROPFILES);
  drop->pt = At;
  drop->fNC = FALSE;
  drop->fWide = TRUE;
  std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), list.data(), list.size() * sizeof(wchar_t));
  ::GlobalUnlock(mem);
  return static_cast<HDROP>(mem);
}

// Counts every DragFinish per drop handle while it lives, passing each on to the shell.
class TFinishCounter {
public:
  TFinishCounter() {
    Counts().clear();
    FSaved = TFileCatcher::DragFinishProc;
    TFileCatcher::DragFinishProc = &Count;
  }
  ~TFinishCounter() { TFileCatcher::DragFinishProc = FSaved; }
  TFinishCounter(const TFinishCounter&) = delete;
  TFinishCounter& operator=(const TFinishCounter&) = delete;

  int Finished(HDROP Drop) const {
    auto it = Counts().find(Drop);
    return it == Counts().end() ? 0 : it->second;
  }

private:
  static std::map<HDROP, int>& Counts() {
    static std::map<HDROP, int> counts;
    return counts;
  }
  static void WINAPI Count(HDROP Drop) {
    if (++Counts()[Drop] == 1) ::DragFinish(Drop); // a second finish would free the memory twice
  }
  TFileCatcher::TDragFinishProc FSaved;
};

} // namespace app::test

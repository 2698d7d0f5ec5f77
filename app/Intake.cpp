/*
 * Turns paths from outside into one decision about what to open. ClipboardPaths collects
 * candidates, from a file list or from text by way of PathFromText; ChooseFromPaths then picks
 * one, asking its KindOf callback about each path, so the choice itself never touches the disk.
 * PathKindOf is a lookup of that shape which asks the real file system.
 */
#include "app/Intake.h"

#include "app/FileCatcher.h"
#include "platform/win32/SysWin.h"

#include <shellapi.h>

namespace app {

using plat::String;

TIntakeChoice ChooseFromPaths(const std::vector<String>& Paths,
                              const std::function<TPathKind(const String&)>& KindOf) {
  TIntakeChoice Choice;
  bool Folder = false;
  String FirstGiven;
  int Given = 0;
  for (const String& Path : Paths) {
    if (Path.empty()) continue;
    ++Given;
    if (FirstGiven.empty()) FirstGiven = Path;
    // Once a file is chosen, later paths are still counted above but KindOf is no longer called
    // for them.
    if (!Choice.Open.empty()) continue;
    switch (KindOf(Path)) {
    case TPathKind::File:
      Choice.Open = Path;
      break;
    case TPathKind::Folder:
      Folder = true;
      break;
    case TPathKind::Missing:
      break;
    }
  }
  if (!Choice.Open.empty()) {
    // Given counts every non-empty path, folders and missing ones too: a folder, a file and a
    // missing path give 3 - 1 = 2 left out.
    Choice.LeftOut = Given - 1;
  } else if (Folder) {
    Choice.FolderOnly = true;
  } else {
    // With no paths, or only empty ones, FirstGiven is still empty and the choice stays an empty
    // one.
    Choice.Missing = FirstGiven;
  }
  return Choice;
}

String FullPathOf(const String& Path) {
  if (Path.empty()) return Path;
  const DWORD Need = ::GetFullPathNameW(Path.c_str(), 0, nullptr, nullptr);
  if (Need == 0) return Path;
  String Full(Need, L'\0');
  const DWORD Got = ::GetFullPathNameW(Path.c_str(), Need, Full.data(), nullptr);
  // On success Got excludes the NUL that Need included, so it is smaller than Need. A larger
  // result means the buffer no longer suffices, and the path is returned as it came.
  return Got != 0 && Got < Need ? Full.substr(0, Got) : Path;
}

TPathKind PathKindOf(const String& Path) {
  if (plat::FileExists(Path)) return TPathKind::File;
  if (plat::DirectoryExists(Path)) return TPathKind::Folder;
  return TPathKind::Missing;
}

String LeftOutText(int Count) {
  if (Count == 1) return L"1 more file was not opened";
  return std::to_wstring(Count) + L" more files were not opened";
}

String PathFromText(const String& Text) {
  std::size_t Start = 0;
  while (Start < Text.size()) {
    std::size_t End = Text.find_first_of(L"\r\n", Start);
    if (End == String::npos) End = Text.size();
    String Line = Text.substr(Start, End - Start);
    const auto Blank = [](wchar_t C) { return C == L' ' || C == L'\t'; };
    while (!Line.empty() && Blank(Line.front()))
      Line.erase(0, 1);
    while (!Line.empty() && Blank(Line.back()))
      Line.pop_back();
    // The size check keeps a lone quote from matching as both the opening and the closing one.
    if (Line.size() >= 2 && Line.front() == L'"' && Line.back() == L'"')
      Line = Line.substr(1, Line.size() - 2);
    if (!Line.empty()) return Line;
    // Stepping over one character is enough for CR LF: the LF then yields an empty line, which the
    // loop skips.
    Start = End + 1;
  }
  return String();
}

std::vector<String> ClipboardPaths(HWND Owner) {
  std::vector<String> Paths;
  if (!::OpenClipboard(Owner)) return Paths;
  if (HANDLE Data = ::GetClipboardData(CF_HDROP)) {
    // The clipboard's drop is read, never finished: the clipboard still owns it.
    const auto Drop = static_cast<HDROP>(Data);
    const int Count = static_cast<int>(::DragQueryFileW(Drop, 0xFFFFFFFF, nullptr, 0));
    for (int I = 0; I < Count; ++I)
      if (String Path = DropPathAt(Drop, I); !Path.empty()) Paths.push_back(std::move(Path));
  } else if (HANDLE TextData = ::GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* Text = static_cast<const wchar_t*>(::GlobalLock(TextData))) {
      // The text may be larger than its terminator says: read only up to it, within the block.
      const std::size_t Limit = ::GlobalSize(TextData) / sizeof(wchar_t);
      std::size_t Length = 0;
      while (Length < Limit && Text[Length] != L'\0')
        ++Length;
      if (String Path = PathFromText(String(Text, Length)); !Path.empty()) Paths.push_back(std::move(Path));
      ::GlobalUnlock(TextData);
    }
  }
  ::CloseClipboard();
  return Paths;
}

} // namespace app

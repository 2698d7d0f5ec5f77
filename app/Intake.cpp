#include "app/Intake.h"

#include "app/FileCatcher.h"
#include "platform/win32/Handles.h"
#include "platform/win32/SysWin.h"

#include <shellapi.h>

#include <cwctype>
#include <string_view>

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

namespace {

// GetFullPathNameW's answer; empty when it has none.
String SystemFullPath(const String& Path) {
  const DWORD Need = ::GetFullPathNameW(Path.c_str(), 0, nullptr, nullptr);
  if (Need == 0) return String();
  String Full(Need, L'\0');
  const DWORD Got = ::GetFullPathNameW(Path.c_str(), Need, Full.data(), nullptr);
  return Got != 0 && Got < Need ? Full.substr(0, Got) : String();
}

bool IsDevicePath(const String& Path) {
  return Path.starts_with(L"\\\\.\\");
}

// The system takes the name for one of its devices (C:\x\CON.png is \\.\CON).
bool NamesReservedDevice(const String& Path) {
  return !Path.empty() && !IsDevicePath(Path) && IsDevicePath(SystemFullPath(Path));
}

} // namespace

String FullPathOf(const String& Path) {
  if (Path.empty()) return Path;
  const String Full = SystemFullPath(Path);
  if (Full.empty()) return Path;
  // A reserved device name keeps its folder, so that the window can say what it is rather than show a
  // bare device as a missing file.
  if (IsDevicePath(Full) && !IsDevicePath(Path)) {
    if (Path.size() >= 3 && Path[1] == L':' && (Path[2] == L'\\' || Path[2] == L'/')) return Path;
    if (Path.starts_with(L"\\\\")) return Path;
    const String Folder = SystemFullPath(L".");
    if (Folder.empty()) return Path;
    return Folder + (Folder.ends_with(L'\\') ? L"" : L"\\") + Path;
  }
  return Full;
}

String SpecialPathReason(const String& Path) {
  if (Path.empty()) return String();
  if (NamesReservedDevice(Path)) return DeviceNameText;
  if (plat::FileExists(Path) || plat::DirectoryExists(Path)) return String();
  // Something there that is neither: opened without any access (which reads nothing and never waits on a
  // pipe's other end), its kind tells.
  const HANDLE Handle = ::CreateFileW(Path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (Handle == INVALID_HANDLE_VALUE) return String();
  const plat::THFile Opened(Handle);
  return ::GetFileType(Opened.Get()) != FILE_TYPE_DISK ? String(NotRegularText) : String();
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

namespace {

bool IsSeparator(wchar_t C) {
  return C == L'\\' || C == L'/';
}
bool IsDriveLetter(wchar_t C) {
  return (C >= L'A' && C <= L'Z') || (C >= L'a' && C <= L'z');
}

// A drive and its root ("C:\"), a share ("\\server\share"), the system's own "\\?\" form, or the root of
// the current drive ("\photos").
bool IsAbsolutePath(const String& Path) {
  if (Path.size() >= 3 && IsDriveLetter(Path[0]) && Path[1] == L':' && IsSeparator(Path[2])) return true;
  return !Path.empty() && IsSeparator(Path[0]);
}

// No character a Windows path cannot hold (controls, <>"|*, and ? or : outside their places).
bool HasOnlyPathCharacters(const String& Path) {
  const std::size_t Start = Path.starts_with(L"\\\\?\\") ? 4 : 0;
  for (std::size_t I = Start; I < Path.size(); ++I) {
    const wchar_t C = Path[I];
    if (C < 0x20 || C == L'<' || C == L'>' || C == L'"' || C == L'|' || C == L'*' || C == L'?') return false;
    if (C == L':' && I != Start + 1) return false;
  }
  return true;
}

int HexValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

String TrimBlanks(String Line) {
  const auto Blank = [](wchar_t C) { return C == L' ' || C == L'\t'; };
  while (!Line.empty() && Blank(Line.front()))
    Line.erase(0, 1);
  while (!Line.empty() && Blank(Line.back()))
    Line.pop_back();
  return Line;
}

} // namespace

String PathFromFileUrl(const String& Url) {
  static constexpr std::wstring_view Scheme = L"file:";
  if (Url.size() <= Scheme.size()) return String();
  for (std::size_t I = 0; I < Scheme.size(); ++I)
    if (std::towlower(Url[I]) != Scheme[I]) return String();
  // The percent escapes stand for UTF-8 bytes; characters written as they are stay as they are.
  const std::string Bytes = plat::WideToUtf8(std::wstring_view(Url).substr(Scheme.size()));
  std::string Decoded;
  for (std::size_t I = 0; I < Bytes.size(); ++I) {
    if (Bytes[I] == '%' && I + 2 < Bytes.size() && HexValue(Bytes[I + 1]) >= 0 &&
        HexValue(Bytes[I + 2]) >= 0) {
      Decoded += static_cast<char>(HexValue(Bytes[I + 1]) * 16 + HexValue(Bytes[I + 2]));
      I += 2;
    } else {
      Decoded += Bytes[I];
    }
  }
  String Rest = plat::Utf8ToWide(Decoded);
  for (wchar_t& C : Rest)
    if (C == L'/') C = L'\\';
  // "file:///C:/x" and "file:/C:/x" name a drive, "file://localhost/C:/x" too; "file://server/share/x" a
  // share.
  String Path;
  if (Rest.starts_with(L"\\\\")) {
    Rest.erase(0, 2);
    const std::size_t HostEnd = Rest.find(L'\\');
    const String Host = Rest.substr(0, HostEnd);
    const String After = HostEnd == String::npos ? String() : Rest.substr(HostEnd);
    bool Local = Host.empty();
    if (Host.size() == 9) {
      Local = true;
      for (std::size_t I = 0; I < Host.size(); ++I)
        Local = Local && std::towlower(Host[I]) == L"localhost"[I];
    }
    if (!Local) Path = L"\\\\" + Rest;
    Rest = Local ? After : String();
  }
  if (Path.empty()) {
    // A drive, written "/C:/x" or "/C|/x" (or without the leading slash); no other local form names a
    // Windows path.
    if (!Rest.empty() && Rest[0] == L'\\') Rest.erase(0, 1);
    if (Rest.size() >= 2 && IsDriveLetter(Rest[0]) && (Rest[1] == L':' || Rest[1] == L'|'))
      Path = String(1, Rest[0]) + L":" + (Rest.size() == 2 ? String(L"\\") : Rest.substr(2));
  }
  if (!IsAbsolutePath(Path) || Path.starts_with(L"\\\\\\") || !HasOnlyPathCharacters(Path)) return String();
  return Path;
}

std::vector<String> PathsFromText(const String& Text, const std::function<TPathKind(const String&)>& KindOf) {
  std::vector<String> Paths;
  std::size_t Start = 0;
  while (Start < Text.size()) {
    std::size_t End = Text.find_first_of(L"\r\n", Start);
    if (End == String::npos) End = Text.size();
    String Line = TrimBlanks(Text.substr(Start, End - Start));
    Start = End + 1;
    if (Line.empty()) continue;
    if (Line.size() >= 2 && (Line.front() == L'"' || Line.front() == L'\'') && Line.back() == Line.front())
      Line = TrimBlanks(Line.substr(1, Line.size() - 2));
    if (const String FromUrl = PathFromFileUrl(Line); !FromUrl.empty()) {
      Paths.push_back(FromUrl);
      continue;
    }
    const bool IsPath = !Line.empty() && HasOnlyPathCharacters(Line) &&
                        (IsAbsolutePath(Line) || KindOf(FullPathOf(Line)) != TPathKind::Missing);
    if (!IsPath) return {}; // words, a web address: the text is not a list of paths
    Paths.push_back(Line);
  }
  return Paths;
}

TClipboardPaths ClipboardPaths(HWND Owner) {
  TClipboardPaths Found;
  std::vector<String>& Paths = Found.Paths;
  if (!::OpenClipboard(Owner)) return Found;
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
      const String Whole(Text, Length);
      ::GlobalUnlock(TextData);
      Paths = PathsFromText(Whole, PathKindOf);
      // Text with something in it that names no path is said as such; blank text is nothing to paste.
      Found.NotAPath = Paths.empty() && Whole.find_first_not_of(L" \t\r\n") != String::npos;
    }
  }
  ::CloseClipboard();
  return Found;
}

} // namespace app

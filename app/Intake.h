#pragma once
// What the window makes of the paths a drop, a paste or the command line brings: the one file it opens,
// and what it says about the rest, so that nothing handed to it is dropped without a word.

#include "identify/Vex.Words.h"
#include "platform/SysUtils.h"
#include "platform/Types.h"

#include <windows.h>

#include <functional>
#include <vector>

namespace app {

enum class TPathKind : unsigned char { Missing, File, Folder };

struct TIntakeChoice {
  plat::String Open;       // the file to open; empty when there is none
  int LeftOut = 0;         // the other paths, which are not opened (only counted beside a file that is)
  bool FolderOnly = false; // no file, and at least one folder: that is what the window says
  plat::String Missing;    // no file and no folder: the first path, reported as a file that cannot be read
};

// The first existing file of Paths is opened; every other path counts as left out. Without a file a
// folder is named; without either, the first path is reported missing. Nothing at all: an empty choice.
TIntakeChoice ChooseFromPaths(const std::vector<plat::String>& Paths,
                              const std::function<TPathKind(const plat::String&)>& KindOf);
// Path made full against the current folder (unchanged when the system cannot); empty stays empty.
plat::String FullPathOf(const plat::String& Path);
// What an existing path is, on this system.
TPathKind PathKindOf(const plat::String& Path);
// Why a path is nothing the window can read although something is there: a name the system keeps for a
// device ("CON.png", "nul.jpg.png", "NUL", where the system reserves them), or neither a file nor a folder
// (a pipe, a FIFO, a device). Empty for a file, a folder and a path where nothing is.
plat::String SpecialPathReason(const plat::String& Path);
inline constexpr const wchar_t* DeviceNameText = L"Its name is a device name Windows reserves.";
inline constexpr const wchar_t* NotRegularText = vex::kNotRegularSentence;

// "1 more file was not opened", "3 more files were not opened".
plat::String LeftOutText(int Count);

// What the clipboard holds for a paste.
struct TClipboardPaths {
  std::vector<plat::String> Paths; // the files of a copy in Explorer, or the paths a text names
  bool NotAPath = false;           // text that names no path ("hello world", a web address)
};
// The files of a copy in Explorer (CF_HDROP), else the paths a text names (PathsFromText; relative ones
// count when they exist under the current folder). Nothing when the clipboard holds neither or cannot
// be had.
TClipboardPaths ClipboardPaths(HWND Owner);
// The paths a pasted text names, one a line: each non-empty line trimmed, without the quotes "Copy as
// path" (double) or a shell (single) puts around it; a file: URL is the path it names. A line is a path when
// it is absolute (a drive and its root, a share, the root of the current drive) or, relative, when KindOf
// finds something there; the whole text names no path (an empty answer) as soon as one line is not one.
std::vector<plat::String> PathsFromText(const plat::String& Text,
                                        const std::function<TPathKind(const plat::String&)>& KindOf);
// The path a file: URL names ("file:///C:/a%20b.png" is C:\a b.png, "file://server/share/x"
// \\server\share\x); empty when Url is not a file: URL of a Windows path.
plat::String PathFromFileUrl(const plat::String& Url);
// What a pasted text that names no path says.
inline constexpr const wchar_t* NotAPathText = L"The pasted text is not a path to a file.";

} // namespace app

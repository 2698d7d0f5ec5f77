#pragma once
// What the window makes of the paths a drop, a paste or the command line brings: the one file it opens,
// and what it says about the rest, so that nothing handed to it is dropped without a word.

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

// "1 more file was not opened", "3 more files were not opened".
plat::String LeftOutText(int Count);
// What a dropped or pasted folder says.
inline constexpr const wchar_t* FolderText = L"A folder cannot be identified; drop a file.";

// The paths on the clipboard: the files of a copy in Explorer (CF_HDROP), else a path given as text (its
// first line, with the quotes "Copy as path" puts around it taken off). Empty when there are none or the
// clipboard cannot be had.
std::vector<plat::String> ClipboardPaths(HWND Owner);
// A text as a path: the first non-empty line, trimmed, without surrounding quotes.
plat::String PathFromText(const plat::String& Text);

} // namespace app

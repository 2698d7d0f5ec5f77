#pragma once
// Listing a folder for sigrove-cli's walk, with what each entry is, from the listing itself where the
// system says it (no extra call per file).

#include "cli/Cli.h"

#include <string>
#include <vector>

namespace cli {

enum class TEntryKind {
  Folder,       // walked into
  LinkedFolder, // a symbolic link, junction or other reparse point to a folder: never followed
  File,         // a regular file, as the listing says
  Other,        // a link to a file, a device, a kind the listing does not tell...: identified (and refused
                // if no regular file)
};

struct TFolderEntry {
  TNativeString Name;
  TEntryKind Kind;
};

// The entries of Folder but "." and "..", in the system's order. Answers false with a reason a person
// reads ("Access is denied") when the folder cannot be listed.
bool ListFolder(const TNativeString& Folder, std::vector<TFolderEntry>& Entries, std::string& Reason);

} // namespace cli

// Listing folders on POSIX systems: readdir's type field, with a stat only for links and for file
// systems that do not fill it in.

#include "cli/Folders.h"

#include <cerrno>
#include <system_error>

#include <dirent.h>
#include <sys/stat.h>

namespace cli {

namespace {

std::string ReasonOf(int Error) {
  switch (Error) {
  case ENOENT:
    return "The folder does not exist";
  case EACCES:
  case EPERM:
    return "Access is denied";
  case ENOTDIR:
    return "The path is not a folder";
  case ENAMETOOLONG:
    return "The path is too long";
  default:
    return "The folder could not be read: " + std::generic_category().message(Error);
  }
}

TEntryKind KindOf(const std::string& Path, unsigned char Type) {
  struct stat st {};
  if (Type == DT_DIR) return TEntryKind::Folder;
  if (Type == DT_LNK) return ::stat(Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? TEntryKind::LinkedFolder : TEntryKind::Other;
  if (Type == DT_REG) return TEntryKind::File;
  if (Type != DT_UNKNOWN) return TEntryKind::Other;
  if (::lstat(Path.c_str(), &st) != 0) return TEntryKind::Other;
  if (S_ISDIR(st.st_mode)) return TEntryKind::Folder;
  if (S_ISREG(st.st_mode)) return TEntryKind::File;
  if (S_ISLNK(st.st_mode)) return KindOf(Path, DT_LNK);
  return TEntryKind::Other;
}

} // namespace

bool ListFolder(const TNativeString& Folder, std::vector<TFolderEntry>& Entries, std::string& Reason) {
  DIR* dir = ::opendir(Folder.c_str());
  if (dir == nullptr) {
    Reason = ReasonOf(errno);
    return false;
  }
  std::string path = Folder;
  if (path.empty() || path.back() != '/') path += '/';
  const auto base = path.size();
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    path.resize(base);
    path += name;
    Entries.push_back({std::string(name), KindOf(path, entry->d_type)});
  }
  const int error = errno;
  ::closedir(dir);
  if (error != 0) {
    Reason = ReasonOf(error);
    return false;
  }
  return true;
}

} // namespace cli

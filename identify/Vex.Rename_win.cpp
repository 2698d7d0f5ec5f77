// Renaming without replacing on Windows: the file is opened by its name in its folder's handle (a reparse
// point itself, never followed) and renamed through its own handle, relative to that folder, with
// ReplaceIfExists off: the system refuses in the same step when the new name exists.

#include "identify/Vex.Rename.h"

#include "platform/ScopeExit.h"
#include "platform/win32/Handles.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include <windows.h>
#include <winternl.h>

namespace vex {

namespace fs = std::filesystem;

void detail::RaiseRenameFailure(std::uint32_t Error, const fs::path& From, const fs::path& To) {
  switch (Error) {
  case ERROR_ALREADY_EXISTS:
  case ERROR_FILE_EXISTS:
    throw ERenameError(TRenameFailure::TargetExists, ShownFileName(To) + L" already exists");
  case ERROR_FILE_NOT_FOUND:
  case ERROR_PATH_NOT_FOUND:
    throw ERenameError(TRenameFailure::Vanished, ShownFileName(From) + L" no longer exists");
  case ERROR_ACCESS_DENIED:
    throw ERenameError(TRenameFailure::AccessDenied, L"Access is denied");
  case ERROR_WRITE_PROTECT:
    throw ERenameError(TRenameFailure::AccessDenied, L"Access is denied: the disk is write-protected");
  case ERROR_SHARING_VIOLATION:
  case ERROR_LOCK_VIOLATION:
    throw ERenameError(TRenameFailure::InUse, L"The file is in use by another program");
  case ERROR_FILENAME_EXCED_RANGE:
  case ERROR_BUFFER_OVERFLOW:
    throw ERenameError(TRenameFailure::TooLong, L"The new name would be too long");
  case ERROR_NOT_SAME_DEVICE:
    throw ERenameError(TRenameFailure::Unsupported, L"The new name is on another drive");
  default:
    throw ERenameError(TRenameFailure::Other,
                       ShownFileName(From) + L" could not be renamed: " + plat::SystemErrorText(Error));
  }
}

namespace {

constexpr NTSTATUS kStatusObjectNameNotFound = static_cast<NTSTATUS>(0xC0000034L);

// The entry Name of an open folder, opened from the folder's handle for Access; with OwnEntry a reparse
// point (a symbolic link, a junction) is opened itself, never followed. The status of a failed open.
NTSTATUS OpenEntry(std::intptr_t Folder, const fs::path::string_type& Name, ACCESS_MASK Access, bool OwnEntry,
                   HANDLE& Handle) {
  UNICODE_STRING name;
  name.Buffer = const_cast<PWSTR>(Name.c_str());
  name.Length = name.MaximumLength = static_cast<USHORT>(Name.size() * sizeof(wchar_t));
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, reinterpret_cast<HANDLE>(Folder),
                             nullptr);
  IO_STATUS_BLOCK io{};
  Handle = nullptr;
  return ::NtCreateFile(&Handle, Access | SYNCHRONIZE | FILE_READ_ATTRIBUTES, &attributes, &io, nullptr, 0,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
                        FILE_SYNCHRONOUS_IO_NONALERT | (OwnEntry ? FILE_OPEN_REPARSE_POINT : 0), nullptr, 0);
}

// A name the listing gave, or the last part of a path: one name of the folder, nothing that leads elsewhere.
void CheckEntryName(const fs::path::string_type& Name, const fs::path& From) {
  if (Name.empty() || Name.find_first_of(L"\\/") != std::wstring::npos || Name.size() > 255)
    throw ERenameError(TRenameFailure::Other,
                       ShownFileName(From) + L" could not be renamed: the path is not valid");
}

[[noreturn]] void RaiseStatus(NTSTATUS Status, const fs::path& From, const fs::path& To) {
  detail::RaiseRenameFailure(::RtlNtStatusToDosError(Status), From, To);
}

} // namespace

TFileStamp detail::StampAt(std::intptr_t Folder, const fs::path::string_type& Name, const fs::path& From) {
  CheckEntryName(Name, From);
  HANDLE handle = nullptr;
  // Following a link: what its reader read is the file it leads to.
  if (const NTSTATUS status = OpenEntry(Folder, Name, 0, false, handle); status < 0) {
    HANDLE own = nullptr;
    if (status == kStatusObjectNameNotFound && OpenEntry(Folder, Name, 0, true, own) >= 0) {
      ::CloseHandle(own); // a link whose file has gone is no longer what was read
      throw ERenameError(TRenameFailure::Changed, ShownFileName(From) + L" has changed since it was read");
    }
    RaiseStatus(status, From, From);
  }
  const plat::THFile file(handle);
  const auto stamp = StampOfHandle(reinterpret_cast<std::intptr_t>(handle));
  if (!stamp.Known) detail::RaiseRenameFailure(::GetLastError(), From, From);
  return stamp;
}

void detail::CheckFolderAllowsRename(const fs::path&) {}

std::intptr_t detail::OpenParentFolder(const fs::path& Path) {
  plat::String folder;
  try {
    const auto parent = Path.parent_path();
    // The \\?\ form: a path beyond 260 characters is renamed as any other.
    folder = LongPathOf(parent.empty() ? plat::String(L".") : parent.native());
  } catch (const EPathTooLong&) {
    throw ERenameError(TRenameFailure::TooLong, L"The path is too long");
  } catch (const plat::Exception& e) {
    throw ERenameError(TRenameFailure::Other, e.Message());
  }
  const HANDLE handle = ::CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | SYNCHRONIZE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    detail::RaiseRenameFailure(error == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : error, Path, Path);
  }
  return reinterpret_cast<std::intptr_t>(handle);
}

void detail::CloseFolder(std::intptr_t Folder) noexcept {
  ::CloseHandle(reinterpret_cast<HANDLE>(Folder));
}

void RenameNoReplaceAt(std::intptr_t Folder, const fs::path::string_type& Name,
                       const fs::path::string_type& NewName, const fs::path& From, const fs::path& To) {
  detail::CheckNewName(To);
  CheckEntryName(Name, From);
  CheckEntryName(NewName, To);
  // The file by its own handle, opened from its folder: a link or junction is renamed itself, and no
  // folder above is looked up again.
  HANDLE handle = nullptr;
  if (const NTSTATUS status = OpenEntry(Folder, Name, DELETE, true, handle); status < 0)
    RaiseStatus(status, From, To);
  const plat::THFile file(handle);
  const auto bytes = NewName.size() * sizeof(wchar_t);
  // WORKAROUND(wine): FILE_RENAME_INFO's layout, handed to the system's own call: SetFileInformationByHandle
  // takes the name for a path of the working folder (under Wine), where a name relative to RootDirectory is
  // meant. Remove when Wine's SetFileInformationByHandle honours RootDirectory for FileRenameInfo.
  std::vector<std::uint8_t> buffer(offsetof(FILE_RENAME_INFO, FileName) + bytes + sizeof(wchar_t));
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  // Never over anything: the system refuses in the same step when the name is taken.
  info->ReplaceIfExists = FALSE;
  info->RootDirectory = reinterpret_cast<HANDLE>(Folder);
  info->FileNameLength = static_cast<DWORD>(bytes);
  std::memcpy(info->FileName, NewName.data(), bytes);
  IO_STATUS_BLOCK io{};
  const NTSTATUS status = ::NtSetInformationFile(handle, &io, info, static_cast<ULONG>(buffer.size()),
                                                 static_cast<FILE_INFORMATION_CLASS>(FileRenameInformation));
  if (status >= 0) return;
  RaiseStatus(status, From, To);
}

void RenameNoReplace(const fs::path& From, const fs::path& To) {
  detail::CheckNewName(To);
  const auto folder = detail::OpenParentFolder(From);
  const plat::TScopeExit close([folder]() noexcept { detail::CloseFolder(folder); });
  RenameNoReplaceAt(folder, From.filename().native(), To.filename().native(), From, To);
}

} // namespace vex

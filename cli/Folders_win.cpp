// Listing folders on Windows: each entry's attributes come with its name, so a link to a folder (a symbolic
// link, a junction, any reparse point) is known without opening it. A subfolder is opened from its
// parent's handle, never through a reparse point, and listed from its own handle: a folder swapped for a
// link during the walk cannot lead it elsewhere.

#include "cli/Folders.h"

#include "identify/Vex.Files.h"

#include "platform/SysUtils.h"

#include <memory>

#include <windows.h>
#include <winternl.h>

namespace cli {

namespace {

// What ntdll answers that the SDK's headers leave out.
constexpr NTSTATUS kStatusNoMoreFiles = static_cast<NTSTATUS>(0x80000006L);
constexpr NTSTATUS kStatusNoSuchFile =
    static_cast<NTSTATUS>(0xC000000FL); // the first query of a drive's empty root
constexpr int kFileIdFullDirectoryInformation = 38;

// The layout the system writes into the query buffer, so field order and types must stay as they
// are. FileName is only the start of the name: the rest runs on past the struct, FileNameLength
// counts bytes, and no terminator is promised.
struct TIdFullDirInformation {
  ULONG NextEntryOffset;
  ULONG FileIndex;
  LARGE_INTEGER CreationTime;
  LARGE_INTEGER LastAccessTime;
  LARGE_INTEGER LastWriteTime;
  LARGE_INTEGER ChangeTime;
  LARGE_INTEGER EndOfFile;
  LARGE_INTEGER AllocationSize;
  ULONG FileAttributes;
  ULONG FileNameLength;
  ULONG EaSize;
  LARGE_INTEGER FileId;
  WCHAR FileName[1];
};

extern "C" NTSTATUS NTAPI NtQueryDirectoryFile(HANDLE File, HANDLE Event, PVOID ApcRoutine, PVOID ApcContext,
                                               PIO_STATUS_BLOCK IoStatus, PVOID Information, ULONG Length,
                                               int InformationClass, BOOLEAN ReturnSingleEntry,
                                               PUNICODE_STRING FileName, BOOLEAN RestartScan);

// Takes Win32 codes only; a caller holding an NTSTATUS converts it with RtlNtStatusToDosError
// first.
std::string ReasonOf(DWORD Error) {
  switch (Error) {
  case ERROR_FILE_NOT_FOUND:
  case ERROR_PATH_NOT_FOUND:
  case ERROR_INVALID_DRIVE:
  case ERROR_BAD_NETPATH:
  case ERROR_BAD_NET_NAME:
    return "The folder does not exist";
  case ERROR_ACCESS_DENIED:
    return "Access is denied";
  case ERROR_DIRECTORY:
    return "The path is not a folder";
  case ERROR_FILENAME_EXCED_RANGE:
    return "The path is too long";
  default:
    return "The folder could not be read: " + plat::WideToUtf8(plat::SystemErrorText(Error));
  }
}

// Joins the two halves of the file number: high 1 and low 2 give 0x100000002. 0 stands for
// "unknown", and ListFolder then skips the comparison.
std::uint64_t IdOf(HANDLE Folder) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(Folder, &info)) return 0;
  return static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
}

// Asks the open handle rather than the name, so the answer is about the very object that was
// opened, whatever the name points to by now.
bool IsReparsePoint(HANDLE Folder) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  return ::GetFileInformationByHandleEx(Folder, FileAttributeTagInfo, &tag, sizeof tag) &&
         (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

} // namespace

std::size_t AllowOpenFolders() {
  return SIZE_MAX;
} // handles have no such small limit

// Runs when the last TFolderRef lets go, so subfolders can be opened from the handle as long as
// anyone still holds one.
TFolderHandle::~TFolderHandle() {
  ::CloseHandle(reinterpret_cast<HANDLE>(FHandle));
}

// Opens the folder by path or from its parent, then reads its records block by block until the
// system reports the end. Failures come back as an outcome and a Reason, including the
// plat::Exception that LongPathOf may raise.
TListOutcome ListFolder(const TFolderHandle* Parent, const TNativeString& Name, const TNativeString& Path,
                        std::uint64_t ExpectedId, std::vector<TFolderEntry>& Entries, std::string& Reason,
                        TFolderRef& Opened, std::size_t MaxBytes) {
  constexpr ULONG kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE handle = INVALID_HANDLE_VALUE;
  if (Parent == nullptr) {
    std::wstring longPath;
    try {
      longPath = vex::LongPathOf(Path);
    } catch (const plat::Exception& e) {
      Reason = plat::WideToUtf8(e.Message());
      return TListOutcome::Failed;
    }
    // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS. Without
    // FILE_FLAG_OPEN_REPARSE_POINT, a link given as the starting path is followed.
    handle = ::CreateFileW(longPath.c_str(), FILE_LIST_DIRECTORY | SYNCHRONIZE, kShare, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      Reason = ReasonOf(::GetLastError());
      return TListOutcome::Failed;
    }
  } else {
    // The limit on Name also keeps its byte length within the USHORT below: 255 characters make
    // 510 bytes.
    if (Path.size() >= 32767 || Name.size() > 255) {
      Reason = ReasonOf(ERROR_FILENAME_EXCED_RANGE);
      return TListOutcome::Failed;
    }
    UNICODE_STRING name;
    name.Buffer = const_cast<PWSTR>(Name.c_str());
    // Counted in bytes and without the terminator: "src" gives 6.
    name.Length = name.MaximumLength = static_cast<USHORT>(Name.size() * sizeof(wchar_t));
    OBJECT_ATTRIBUTES attributes;
    // With the parent's handle as root, Name is looked up in that open folder, so renaming or
    // swapping a folder higher up does not change what is opened.
    InitializeObjectAttributes(&attributes, &name, 0, reinterpret_cast<HANDLE>(Parent->Get()), nullptr);
    IO_STATUS_BLOCK io{};
    // FILE_OPEN_REPARSE_POINT opens a link itself instead of its target, which lets the check
    // below see it. FILE_SYNCHRONOUS_IO_NONALERT, which requires SYNCHRONIZE, makes the directory
    // queries finish before they return, so buffer and io can be used straight away.
    const NTSTATUS status = ::NtCreateFile(&handle, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                           &attributes, &io, nullptr, 0, kShare, FILE_OPEN,
                                           FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT |
                                               FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT,
                                           nullptr, 0);
    if (status < 0) {
      Reason = ReasonOf(::RtlNtStatusToDosError(status));
      return TListOutcome::Failed;
    }
    // A reparse point now, or another folder than the one listed (a system that follows links even so).
    const std::uint64_t id = ExpectedId == 0 ? 0 : IdOf(handle);
    // A number that is 0 on either side is unknown and does not count as a mismatch. No
    // TFolderHandle owns the handle yet, so this branch closes it by hand.
    if (IsReparsePoint(handle) || (ExpectedId != 0 && id != 0 && id != ExpectedId)) {
      ::CloseHandle(handle);
      return TListOutcome::Link;
    }
  }
  // From here on folder owns the handle, and every return below closes it unless Opened takes it
  // over.
  auto folder = std::make_shared<TFolderHandle>(reinterpret_cast<std::intptr_t>(handle));

  constexpr ULONG kBufferSize = 64 * 1024;
  const std::unique_ptr<char[]> buffer(new char[kBufferSize]);
  // Only the first query restarts the scan; later ones carry on where the previous block ended.
  // Restarting each time would return the same entries for ever.
  for (bool first = true;; first = false) {
    IO_STATUS_BLOCK io{};
    const NTSTATUS status =
        NtQueryDirectoryFile(handle, nullptr, nullptr, nullptr, &io, buffer.get(), kBufferSize,
                             kFileIdFullDirectoryInformation, FALSE, nullptr, first);
    // Must come before the test for negative values, because kStatusNoMoreFiles is negative too
    // and the normal end would be reported as a failure.
    if (status == kStatusNoMoreFiles || (first && status == kStatusNoSuchFile)) break;
    if (status < 0) {
      Reason = ReasonOf(::RtlNtStatusToDosError(status));
      return TListOutcome::Failed;
    }
    // A successful query holds at least one record, so the loop needs no condition. Offsets are
    // relative to the current record: steps of 120 and then 96 put at on 120 and then 216, and an
    // offset of 0 marks the last record.
    for (ULONG at = 0;;) {
      const auto* found = reinterpret_cast<const TIdFullDirInformation*>(buffer.get() + at);
      const std::wstring_view name(found->FileName, found->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..") {
        const DWORD attributes = found->FileAttributes;
        const bool isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const bool special = (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) != 0;
        const TEntryKind kind = isFolder ? (special ? TEntryKind::LinkedFolder : TEntryKind::Folder)
                                         : (special ? TEntryKind::Other : TEntryKind::File);
        Entries.push_back({std::wstring(name), kind, static_cast<std::uint64_t>(found->FileId.QuadPart)});
        const auto bytes = BytesOf(Entries.back());
        // MaxBytes serves as the room left. With 100 bytes and entries of 48, two fit (52, then 4
        // left) and the third ends the listing. Testing before subtracting keeps the unsigned
        // value from wrapping round.
        if (bytes > MaxBytes) {
          Entries.clear();
          Entries.shrink_to_fit();
          return TListOutcome::TooLarge;
        }
        MaxBytes -= bytes;
      }
      if (found->NextEntryOffset == 0) break;
      at += found->NextEntryOffset;
    }
  }
  // For an empty folder Opened stays as the caller passed it, and the handle is closed on return,
  // so folders with nothing to open from them are not held.
  if (!Entries.empty()) Opened = std::move(folder);
  return TListOutcome::Listed;
}

} // namespace cli

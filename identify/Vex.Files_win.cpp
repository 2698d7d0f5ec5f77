// Reading a file's leading bytes on Windows.

#include "identify/Vex.Files.h"

#include <algorithm>

#include "platform/win32/Handles.h"

#include <windows.h>
#include <winternl.h>

namespace vex {

namespace {

// ERROR_NO_SUCH_DEVICE, which not every SDK's headers name.
constexpr DWORD kErrorNoSuchDevice = 433;
constexpr NTSTATUS kStatusFileIsADirectory = static_cast<NTSTATUS>(0xC00000BAL);

constexpr std::wstring_view kLongPrefix = L"\\\\?\\";
constexpr std::wstring_view kDevicePrefix = L"\\\\.\\";

[[noreturn]] void RaiseOpenFailure(DWORD Error, const plat::String& FileName, const plat::String& LongName) {
  switch (Error) {
  case ERROR_FILE_NOT_FOUND:
    throw EFileNotFound(L"The file does not exist", FileName);
  case ERROR_PATH_NOT_FOUND:
  case ERROR_INVALID_DRIVE:
  case ERROR_BAD_NETPATH:
  case ERROR_BAD_NET_NAME:
    throw EDirectoryNotFound(L"The folder does not exist", FileName);
  case ERROR_ACCESS_DENIED: {
    // Opening a folder as a file fails with this same code; tell the two apart for the reader.
    const DWORD attributes =
        LongName.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(LongName.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      throw ENotRegularFile(L"The path is a folder, not a file", FileName);
    throw EAccessDenied(L"Access is denied", FileName);
  }
  case ERROR_SHARING_VIOLATION:
  case ERROR_LOCK_VIOLATION:
    throw EFileInUse(L"The file is in use by another program", FileName);
  case ERROR_INVALID_NAME:
  case ERROR_BAD_PATHNAME:
  case ERROR_DIRECTORY:
    throw EInvalidPath(L"The path is not valid", FileName);
  case ERROR_FILENAME_EXCED_RANGE:
    throw EPathTooLong(L"The path is too long", FileName);
  case kErrorNoSuchDevice:
    // What a socket (or another special file of the system beneath) gives when it is opened.
    throw ENotRegularFile(L"The path is not a regular file", FileName);
  default:
    throw EFileOpenFailure(L"The file could not be opened: " + plat::SystemErrorText(Error), FileName);
  }
}

void ValidatePath(const plat::String& FileName) {
  if (FileName.empty()) throw EInvalidPath(L"The path is empty", FileName);
  const std::wstring_view body = FileName.starts_with(kLongPrefix) || FileName.starts_with(kDevicePrefix)
                                     ? std::wstring_view(FileName).substr(kLongPrefix.size())
                                     : std::wstring_view(FileName);
  for (const wchar_t c : body)
    if (c < 32 || c == L'<' || c == L'>' || c == L'"' || c == L'|' || c == L'?' || c == L'*')
      throw EInvalidPath(L"The path contains characters that are not allowed", FileName);
  // The system's limits (a name of 255 characters, a path of 32,767), checked here so that every
  // system says the same: some report a name too long as a file that does not exist.
  std::size_t name = 0;
  for (const wchar_t c : body) {
    name = c == L'\\' || c == L'/' ? 0 : name + 1;
    if (name > 255) throw EPathTooLong(L"The path is too long", FileName);
  }
  if (FileName.size() >= 32767) throw EPathTooLong(L"The path is too long", FileName);
  // Windows drops trailing spaces from a name, so a name of spaces alone would open its folder instead
  // (the \\?\ form, taken as it is, can still reach such a file).
  if (!FileName.starts_with(kLongPrefix)) {
    const auto lastName = body.substr(body.find_last_of(L"\\/") + 1);
    if (!lastName.empty() && lastName.find_first_not_of(L' ') == std::wstring_view::npos)
      throw EInvalidPath(L"The path is not valid: a name of spaces alone", FileName);
  }
}

} // namespace

// The full path in the form that lifts the 260-character limit: \\?\C:\... or \\?\UNC\server\share\...
plat::String LongPathOf(const plat::String& FileName) {
  ValidatePath(FileName);
  if (FileName.starts_with(kLongPrefix)) return FileName;
  const DWORD needed = ::GetFullPathNameW(FileName.c_str(), 0, nullptr, nullptr);
  if (needed == 0) RaiseOpenFailure(::GetLastError(), FileName, {});
  plat::String full(needed, L'\0');
  const DWORD written = ::GetFullPathNameW(FileName.c_str(), needed, full.data(), nullptr);
  if (written == 0 || written >= needed) RaiseOpenFailure(::GetLastError(), FileName, {});
  full.resize(written);
  // Device names (\\.\pipe\..., CON, NUL, COM1) come back in the device namespace: never a file.
  if (full.starts_with(kDevicePrefix)) throw ENotRegularFile(L"The path is a device, not a file", FileName);
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return plat::String(kLongPrefix) + full;
}

TFileReader::TFileReader(const std::filesystem::path& Path, TPathKind Kind, TSharing Sharing)
    : FFileName(Path.native()) {
  const plat::String& FileName = Path.native();
  if (FileName.starts_with(kDevicePrefix))
    throw ENotRegularFile(L"The path is a device, not a file", FileName);
  const plat::String longName = LongPathOf(FileName);

  // Everyone: a file another program writes, logs into or may delete is still read (its leading bytes harm
  // nobody); only a program that denies reading makes it "in use". ReadersOnly: one another program holds
  // open for writing is "in use" too, and none may write it while it is read.
  const DWORD share = Sharing == TSharing::ReadersOnly
                          ? FILE_SHARE_READ
                          : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  plat::THFile file(::CreateFileW(longName.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) RaiseOpenFailure(::GetLastError(), FileName, longName);
  FHandle = reinterpret_cast<std::intptr_t>(file.Get());
  if (Kind != TPathKind::ListedAsFile) CheckKindAndSize();
  // From here on the reader's destructor closes it.
  FHandle = reinterpret_cast<std::intptr_t>(file.Release());
}

TFileReader::TFileReader(std::intptr_t Folder, const std::filesystem::path::string_type& Name,
                         const std::filesystem::path& Path, TPathKind Kind)
    : FFileName(Path.native()) {
  const plat::String& FileName = Path.native();
  // A listing's names are valid by construction; the system's limits are checked as for a whole path.
  if (Name.empty() || Name.find_first_of(L"\\/") != std::wstring::npos)
    throw EInvalidPath(L"The path is not valid", FileName);
  if (Name.size() > 255 || FileName.size() >= 32767) throw EPathTooLong(L"The path is too long", FileName);
  UNICODE_STRING name;
  name.Buffer = const_cast<PWSTR>(Name.c_str());
  name.Length = name.MaximumLength = static_cast<USHORT>(Name.size() * sizeof(wchar_t));
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &name, 0, reinterpret_cast<HANDLE>(Folder), nullptr);
  IO_STATUS_BLOCK io{};
  HANDLE handle = nullptr;
  // What CreateFileW does for the reader above (the same access, sharing and hints), from the folder's
  // handle: one name looked up instead of the whole path.
  const NTSTATUS status = ::NtCreateFile(
      &handle, GENERIC_READ | SYNCHRONIZE | FILE_READ_ATTRIBUTES, &attributes, &io, nullptr,
      FILE_ATTRIBUTE_NORMAL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
      FILE_NON_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT | FILE_SEQUENTIAL_ONLY, nullptr, 0);
  if (status < 0) {
    if (status == kStatusFileIsADirectory)
      throw ENotRegularFile(L"The path is a folder, not a file", FileName);
    RaiseOpenFailure(::RtlNtStatusToDosError(status), FileName, FileName);
  }
  plat::THFile file(handle);
  FHandle = reinterpret_cast<std::intptr_t>(file.Get());
  if (Kind != TPathKind::ListedAsFile) CheckKindAndSize();
  FHandle = reinterpret_cast<std::intptr_t>(file.Release());
}

TFileStamp StampOfHandle(std::intptr_t Handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(reinterpret_cast<HANDLE>(Handle), &info)) return {};
  return {info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow,
          (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow,
          static_cast<std::int64_t>((std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                    info.ftLastWriteTime.dwLowDateTime),
          true};
}

void TFileReader::CheckKindAndSize() {
  const HANDLE file = reinterpret_cast<HANDLE>(FHandle);
  if (::GetFileType(file) != FILE_TYPE_DISK)
    throw ENotRegularFile(L"The path is a device or pipe, not a file", ShownName());
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file, &size))
    throw EFileReadFailure(L"The file could not be read: " + plat::SystemErrorText(::GetLastError()),
                           ShownName());
  FSize = static_cast<std::uint64_t>(size.QuadPart);
  FSizeKnown = true;
}

TFileReader::~TFileReader() {
  ::CloseHandle(reinterpret_cast<HANDLE>(FHandle));
}

plat::String TFileReader::ShownName() const {
  return FFileName;
}

std::size_t TFileReader::ReadSome(std::uint64_t Offset, std::span<std::uint8_t> Buffer) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(Offset);
  where.OffsetHigh = static_cast<DWORD>(Offset >> 32);
  DWORD got = 0;
  const auto chunk = static_cast<DWORD>(std::min<std::size_t>(Buffer.size(), 1u << 30));
  if (::ReadFile(reinterpret_cast<HANDLE>(FHandle), Buffer.data(), chunk, &got, &where)) return got;
  const DWORD error = ::GetLastError();
  if (error == ERROR_HANDLE_EOF) return 0;
  if (error == ERROR_LOCK_VIOLATION) throw EFileInUse(L"The file is in use by another program", ShownName());
  if (!FSizeKnown) CheckKindAndSize(); // a listed file that is no disk file after all
  if (error == ERROR_ACCESS_DENIED) throw EFileReadFailure(L"Access is denied", ShownName());
  throw EFileReadFailure(L"The file could not be read: " + plat::SystemErrorText(error), ShownName());
}

} // namespace vex

// Reading a file's leading bytes on Windows.

#include "identify/Vex.Files.h"

#include <limits>
#include <new>

#include <windows.h>

namespace vex {

namespace {

class THandle {
public:
  explicit THandle(HANDLE Handle) : FHandle(Handle) {}
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;
  ~THandle() {
    if (FHandle != INVALID_HANDLE_VALUE) ::CloseHandle(FHandle);
  }
  HANDLE Get() const noexcept { return FHandle; }

private:
  HANDLE FHandle;
};

constexpr std::wstring_view kLongPrefix = L"\\\\?\\";
constexpr std::wstring_view kDevicePrefix = L"\\\\.\\";

plat::String SystemReason(DWORD Error) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, Error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  plat::String text = length != 0 && buffer != nullptr ? plat::String(buffer, length) : plat::String{};
  if (buffer != nullptr) ::LocalFree(buffer);
  while (!text.empty() &&
         (text.back() == L'\r' || text.back() == L'\n' || text.back() == L'.' || text.back() == L' '))
    text.pop_back();
  return text.empty() ? L"system error " + std::to_wstring(Error) : text;
}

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
  default:
    throw EFileOpenFailure(L"The file could not be opened: " + SystemReason(Error), FileName);
  }
}

void ValidatePath(const plat::String& FileName) {
  if (FileName.find_first_not_of(L" \t\r\n") == plat::String::npos)
    throw EInvalidPath(L"The path is empty", FileName);
  const std::wstring_view body = FileName.starts_with(kLongPrefix) || FileName.starts_with(kDevicePrefix)
                                     ? std::wstring_view(FileName).substr(kLongPrefix.size())
                                     : std::wstring_view(FileName);
  for (const wchar_t c : body)
    if (c < 32 || c == L'<' || c == L'>' || c == L'"' || c == L'|' || c == L'?' || c == L'*')
      throw EInvalidPath(L"The path contains characters that are not allowed", FileName);
}

// The full path in the form that lifts the 260-character limit: \\?\C:\... or \\?\UNC\server\share\...
plat::String LongPathOf(const plat::String& FileName) {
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

// Opens the file, refuses what is no disk file, and reads its first min(size, Limit) bytes (all of them for
// -1) into the memory BufferFor(count) hands out. Answers the count.
template <class TBufferFor>
std::size_t ReadBytes(const std::filesystem::path& Path, std::int64_t Limit, TBufferFor BufferFor) {
  if (Limit < -1) throw plat::EInvalidOperation(L"The byte limit must be -1 (whole file) or at least 0");
  const plat::String& FileName = Path.native();
  ValidatePath(FileName);
  if (FileName.starts_with(kDevicePrefix))
    throw ENotRegularFile(L"The path is a device, not a file", FileName);
  const plat::String longName = LongPathOf(FileName);

  // Others may read while we do, but not write: a file being written is refused, not half-read.
  const THandle file(::CreateFileW(longName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (file.Get() == INVALID_HANDLE_VALUE) RaiseOpenFailure(::GetLastError(), FileName, longName);
  if (::GetFileType(file.Get()) != FILE_TYPE_DISK)
    throw ENotRegularFile(L"The path is a device or pipe, not a file", FileName);

  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file.Get(), &size))
    throw EFileReadFailure(L"The file could not be read: " + SystemReason(::GetLastError()), FileName);
  const auto fileSize = static_cast<std::uint64_t>(size.QuadPart);
  const std::uint64_t wanted = Limit >= 0 ? std::min(fileSize, static_cast<std::uint64_t>(Limit)) : fileSize;
  if (wanted > std::numeric_limits<std::size_t>::max() / 2)
    throw EFileTooLarge(L"The file is too large to read into memory", FileName);
  const auto count = static_cast<std::size_t>(wanted);
  std::uint8_t* const buffer = BufferFor(count);

  std::size_t done = 0;
  while (done < count) {
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 30));
    DWORD got = 0;
    if (!::ReadFile(file.Get(), buffer + done, chunk, &got, nullptr)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_LOCK_VIOLATION) throw EFileInUse(L"The file is in use by another program", FileName);
      throw EFileReadFailure(L"The file could not be read: " + SystemReason(error), FileName);
    }
    if (got == 0) break;
    done += got;
  }
  // The size was taken when the file was opened; a file that shrank since then is not what was measured.
  if (done < count)
    throw EFileReadFailure(L"The file could not be read completely: it became shorter while being read",
                           FileName);
  return count;
}

} // namespace

std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& Path, std::int64_t Limit) {
  std::vector<std::uint8_t> bytes;
  ReadBytes(Path, Limit, [&](std::size_t Count) {
    try {
      bytes.resize(Count);
    } catch (const std::bad_alloc&) {
      throw EFileTooLarge(L"The file is too large to read into memory", Path.native());
    } catch (const std::length_error&) {
      throw EFileTooLarge(L"The file is too large to read into memory", Path.native());
    }
    return bytes.data();
  });
  return bytes;
}

std::size_t ReadLeadingBytes(const std::filesystem::path& Path, std::span<std::uint8_t> Buffer) {
  return ReadBytes(Path, static_cast<std::int64_t>(Buffer.size()),
                   [&](std::size_t) { return Buffer.data(); });
}

} // namespace vex

// What only Windows has: share modes, the 260-character limit and the device namespace.

#include "identify/Vex.Files.h"
#include "identify/Vex.Catalogue.h"
#include "identify/Vex.Identify.h"
#include "identify/Vex.Files_test_util.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace vex {
namespace {

using testing::TScratch;

// The PNG signature alone, with no chunks after it: the tests below expect these eight bytes to be
// enough for TFileType::PNG.
const testing::TBytes kPng{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// Owns one Win32 handle and closes it at the end of the scope, also when an ASSERT returns from
// the test early. Copying is deleted because two holders of the same handle would close it twice.
class THandleHolder {
public:
  explicit THandleHolder(HANDLE Handle) : FHandle(Handle) {}
  THandleHolder(const THandleHolder&) = delete;
  THandleHolder& operator=(const THandleHolder&) = delete;
  ~THandleHolder() {
    // CreateFileW and CreateNamedPipeW report failure as INVALID_HANDLE_VALUE, not as null, so
    // that is the value for which there is nothing to close.
    if (FHandle != INVALID_HANDLE_VALUE) ::CloseHandle(FHandle);
  }
  HANDLE Get() const { return FHandle; }

private:
  HANDLE FHandle;
};

// Returns a raw handle that the caller must own. OPEN_EXISTING means a wrong path fails here
// instead of creating an empty file.
HANDLE OpenWith(const std::wstring& Path, DWORD Access, DWORD Share) {
  return ::CreateFileW(Path.c_str(), Access, Share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Reading 16 bytes harms nobody: a file another program holds open is read whenever that program lets
// others read (an editor, a logger, an open document), also while it writes or may delete it. Only a handle
// that denies reading makes the file "in use".
// A reader that shares with everyone (IdentifyFile's default, sigrove-cli's) reads a file others hold unless
// they deny reading; DetectFileType lets others only read, so any writer (or deleter) makes it "in use".
TEST(DetectFileTypeWindows, ReadsAFileOthersHoldAsItsSharingAllows) {
  TScratch scratch;
  const auto path = scratch.Write("held.png", kPng).wstring();
  struct Case {
    const char* What;
    DWORD Access, Share;
    bool InUseSharing, InUseReadersOnly;
  } const cases[] = {
      {"a writer sharing reads and writes", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, false, true},
      {"a writer sharing everything", GENERIC_READ | GENERIC_WRITE,
       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, false, true},
      {"a reader sharing only reads", GENERIC_READ, FILE_SHARE_READ, false, false},
      {"a deleter sharing reads", DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, false,
       true},
      {"a writer sharing nothing", GENERIC_WRITE, 0, true, true},
      {"a writer sharing only writes", GENERIC_WRITE, FILE_SHARE_WRITE, true, true},
      {"a reader sharing nothing", GENERIC_READ, 0, true, true},
  };
  const auto inUse = [&](auto&& Read) {
    try {
      Read();
      return false;
    } catch (const EFileInUse& e) {
      EXPECT_EQ(e.Message(), L"The file is in use by another program");
      EXPECT_EQ(e.FileName(), path);
      return true;
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const THandleHolder holder(OpenWith(path, c.Access, c.Share));
    ASSERT_NE(holder.Get(), INVALID_HANDLE_VALUE) << ::GetLastError();
    EXPECT_EQ(inUse([&] { EXPECT_EQ(IdentifyFile(std::filesystem::path(path)).FileType, TFileType::PNG); }),
              c.InUseSharing);
    EXPECT_EQ(inUse([&] { EXPECT_EQ(DetectFileType(path), TFileType::PNG); }), c.InUseReadersOnly);
  }
  EXPECT_EQ(DetectFileType(path), TFileType::PNG);
}

// Builds a folder chain well past MAX_PATH through the \\?\ form, which the plain API would refuse.
std::wstring MakeDeepFolder(const std::wstring& Root, std::wstring& Relative) {
  std::wstring folder = L"\\\\?\\" + Root;
  // Six parts of 60 letters, each with a separator, add 6 * 61 = 366 characters to the root, while
  // every single name stays well within the 255 a name may have.
  for (int i = 0; i < 6; ++i) {
    const std::wstring part = std::wstring(60, static_cast<wchar_t>(L'a' + i));
    folder += L"\\" + part;
    // Collects the same parts without the root, ending in a backslash so that a file name can be
    // appended directly.
    Relative += part + L"\\";
    // EXPECT and not ASSERT: a failing ASSERT returns without a value, which a function returning
    // a string cannot do.
    EXPECT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr)) << ::GetLastError();
  }
  return folder;
}

TEST(DetectFileTypeWindows, ReadsPathsLongerThan260Characters) {
  TScratch scratch;
  std::wstring relative;
  const std::wstring folder = MakeDeepFolder(scratch.Root().wstring(), relative);
  // A name with Cyrillic letters, a space and a character beyond 16 bits, which UTF-16 holds as a
  // surrogate pair.
  const std::wstring file = folder + L"\\\u0444\u0430\u0439\u043B \U0001F4C4.png";
  {
    // Opened with no sharing, so the inner block has to close it before detection; otherwise the
    // file would count as in use.
    const THandleHolder out(::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    ASSERT_NE(out.Get(), INVALID_HANDLE_VALUE) << ::GetLastError();
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(out.Get(), kPng.data(), static_cast<DWORD>(kPng.size()), &written, nullptr));
  }
  const std::wstring plain = file.substr(4);
  ASSERT_GT(plain.size(), 360u);
  EXPECT_EQ(DetectFileType(plain), TFileType::PNG);
  EXPECT_EQ(DetectFileType(file), TFileType::PNG);
  std::wstring forward = plain;
  for (auto& c : forward)
    if (c == L'\\') c = L'/';
  EXPECT_EQ(DetectFileType(forward), TFileType::PNG);

  // Relative to the current folder, as a console user types it.
  wchar_t previous[MAX_PATH];
  // The current folder is itself bound by MAX_PATH, so the short root becomes current and the
  // relative path carries the length. The setting belongs to the whole process and is put back
  // below.
  ASSERT_GT(::GetCurrentDirectoryW(MAX_PATH, previous), 0u);
  ASSERT_TRUE(::SetCurrentDirectoryW(scratch.Root().wstring().c_str()));
  const std::wstring relativeFile = relative + plain.substr(plain.rfind(L'\\') + 1);
  EXPECT_EQ(DetectFileType(relativeFile), TFileType::PNG);
  // The folders exist and just the file is missing, which has to stay distinct from
  // EDirectoryNotFound.
  EXPECT_THROW(DetectFileType(relative + L"missing.png"), EFileNotFound);
  ::SetCurrentDirectoryW(previous);

  // Cleaning up needs the long form too.
  ::DeleteFileW(file.c_str());
  // RemoveDirectoryW takes only empty folders, so this goes from the deepest up, cutting one part
  // per pass. It stops at the root's length plus the 4 of the prefix, leaving the root to
  // TScratch.
  for (std::wstring f = folder; f.size() > 4 + scratch.Root().wstring().size(); f.resize(f.rfind(L'\\')))
    ::RemoveDirectoryW(f.c_str());
}

TEST(DetectFileTypeWindows, RefusesInvalidNamesPipesAndDevices) {
  TScratch scratch;
  const auto root = scratch.Root().wstring();
  for (const auto* name : {L"a<b.png", L"a|b", L"what?.png", L"star*.png", L"tab\t.png"}) {
    try {
      DetectFileType(root + L"\\" + name);
      ADD_FAILURE() << "no failure";
    } catch (const EInvalidPath& e) {
      EXPECT_EQ(e.Message(), L"The path contains characters that are not allowed");
    }
  }

  // The process id keeps test runs going on at the same time from sharing a pipe name.
  const std::wstring pipeName = L"\\\\.\\pipe\\sigrove-identify-" + std::to_wstring(::GetCurrentProcessId());
  const THandleHolder pipe(
      ::CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE, 1, 64, 64, 0, nullptr));
  ASSERT_NE(pipe.Get(), INVALID_HANDLE_VALUE);
  EXPECT_THROW(DetectFileType(pipeName), ENotRegularFile);
  EXPECT_THROW(DetectFileType(L"\\\\.\\NUL"), ENotRegularFile);
  // Without a device prefix to recognise, this is caught later: GetFullPathNameW turns it into
  // \\.\NUL, which LongPathOf refuses.
  EXPECT_THROW(DetectFileType(L"NUL"), ENotRegularFile);
  EXPECT_THROW(DetectFileType(L"Q:\\surely\\not\\here.png"), EFileOpenFailure);
}

} // namespace
} // namespace vex

#include "identify/Vex.Rename.h"
#include "identify/Vex.Identify.h"
#include "identify/Vex.Files_test_util.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vex {
namespace {

namespace fs = std::filesystem;
using testing::TBytes;
using testing::TScratch;
using testing::Wide;

using testing::kGif, testing::kJpeg, testing::kNoise, testing::kPdf, testing::kPng, testing::kText,
    testing::kZip;

TBytes ReadAll(const fs::path& Path) {
  std::ifstream in(Path, std::ios::binary);
  return TBytes(std::istreambuf_iterator<char>(in), {});
}

#ifdef _WIN32
// Starts a program of the system beneath Wine on some paths, to lock a folder as a Windows program cannot
// there (as root, a folder's mode does not stop a rename; its immutable attribute does). Wine does not
// wait for such a program: the caller waits for its effect. Nothing on Windows itself.
void RunUnderWine(std::wstring Command, std::initializer_list<fs::path> Paths) {
  using TUnixName = char*(__cdecl*)(const wchar_t*);
  const auto unixName = reinterpret_cast<TUnixName>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (unixName == nullptr) return;
  for (const auto& path : Paths) {
    char* name = unixName(path.c_str());
    if (name == nullptr) return;
    Command += L" \"" + plat::Utf8ToWide(name) + L"\"";
    ::HeapFree(::GetProcessHeap(), 0, name);
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, Command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
    return;
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
}

template <class TDone> bool WaitFor(TDone&& Done) {
  for (int i = 0; i < 100; ++i, ::Sleep(50))
    if (Done()) return true;
  return false;
}

bool CanAddTo(const fs::path& Folder) {
  const auto probe = Folder / "probe";
  const HANDLE file = ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(file);
  ::DeleteFileW(probe.c_str());
  return true;
}

#endif

// A file system change made between identifying a file and renaming it, and what must come of it.
struct TRenameCase {
  const char* Title;
  std::function<void(const TScratch&, const fs::path& From, const fs::path& To)> Meddle;
  bool Renamed;
  TRenameFailure Failure;
  const wchar_t* Message; // the whole message when not renamed; null to skip
};

#ifndef _WIN32
// A folder no one may add names to or remove them from, not even root (which chmod does not stop).
class TLockedFolder {
public:
  explicit TLockedFolder(const fs::path& Folder) : FFolder(Folder) {
    ::chmod(Folder.c_str(), 0555);
    if (::geteuid() != 0) return;
    const int fd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY);
    int flags = 0;
    if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags |= FS_IMMUTABLE_FL;
      FImmutable = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    if (fd >= 0) ::close(fd);
  }
  ~TLockedFolder() {
    if (FImmutable) {
      const int fd = ::open(FFolder.c_str(), O_RDONLY | O_DIRECTORY);
      int flags = 0;
      if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        flags &= ~FS_IMMUTABLE_FL;
        ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
      }
      if (fd >= 0) ::close(fd);
    }
    ::chmod(FFolder.c_str(), 0755);
  }
  bool Locked() const { return ::geteuid() != 0 || FImmutable; }

private:
  fs::path FFolder;
  bool FImmutable = false;
};
#endif

TEST(RenameIdentified, RenamesOnlyWhatWasReadAndNeverOverAnotherFile){
    const TRenameCase cases[] = {
        {"nothing in the way", [](auto&, auto&, auto&) {}, true, {}, nullptr},
        {"the target created after the read",
         [](const TScratch& s, auto&, auto&) { s.Write("photo.jpg", kGif); }, false,
         TRenameFailure::TargetExists, L"photo.jpg already exists"},
        {"the target named in capitals", [](const TScratch& s, auto&, auto&) { s.Write("PHOTO.JPG", kGif); },
#ifdef _WIN32
         false, TRenameFailure::TargetExists, L"photo.jpg already exists"},
#else
       true, {}, nullptr}, // another name on a file system that tells case apart
#endif
        {"a folder at the target",
         [](const TScratch& s, auto&, auto&) { fs::create_directory(s.Root() / "photo.jpg"); }, false,
         TRenameFailure::TargetExists, L"photo.jpg already exists"},
        {"the file changed to another type",
         [](const TScratch& s, auto&, auto&) { s.Write("photo.png", kGif); }, false, TRenameFailure::Changed,
         L"photo.png has changed since it was read: it is GIF now"},
        // The same format is not enough: the file read is the one renamed, as it was read.
        {"8 bytes appended",
         [](auto&, const fs::path& From, auto&) {
           std::ofstream(From, std::ios::binary | std::ios::app) << "appended";
         },
         false, TRenameFailure::Changed, L"photo.png has changed since it was read"},
        {"replaced by another file of the same bytes",
         [](const TScratch& s, const fs::path& From, auto&) {
           const auto copy = s.Write("copy.png", kJpeg);
           fs::remove(From);
           fs::rename(copy, From);
         },
         false, TRenameFailure::Changed, L"photo.png has changed since it was read"},
        {"written again with the same bytes",
         [](auto&, const fs::path& From, auto&) {
           fs::last_write_time(From, fs::last_write_time(From) + std::chrono::seconds(2));
         },
         false, TRenameFailure::Changed, L"photo.png has changed since it was read"},
        {"the file vanished", [](auto&, const fs::path& From, auto&) { fs::remove(From); }, false,
         TRenameFailure::Vanished, L"photo.png no longer exists"},
        {"the file made read-only",
         [](auto&, const fs::path& From, auto&) {
           fs::permissions(From, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                           fs::perm_options::remove);
         },
         true,
         {},
         nullptr}, // a name belongs to its folder: a read-only file is renamed as any other
#ifndef _WIN32
        {"a dangling link at the target",
         [](const TScratch& s, auto&, auto&) { fs::create_symlink("nowhere", s.Root() / "photo.jpg"); },
         false, TRenameFailure::TargetExists, L"photo.jpg already exists"},
#endif
    };
for (const auto& c : cases) {
  SCOPED_TRACE(c.Title);
  TScratch scratch;
  const auto from = scratch.Write("photo.png", kJpeg);
  const auto identity = IdentifyFile(from);
  const auto fix = ExtensionFixOf(from, identity);
  ASSERT_TRUE(fix.Needed);
  const auto to = fix.Target;
  c.Meddle(scratch, from, to);
  const auto fromBefore = fs::exists(from) ? ReadAll(from) : TBytes{};
  const bool targetBefore = fs::exists(fs::symlink_status(to));
  const auto targetBytes = targetBefore && fs::is_regular_file(to) ? ReadAll(to) : TBytes{};
  try {
    RenameIdentified(from, to, identity);
    EXPECT_TRUE(c.Renamed) << "renamed";
    EXPECT_FALSE(fs::exists(fs::symlink_status(from)));
    EXPECT_EQ(ReadAll(to), kJpeg);
  } catch (const ERenameError& e) {
    EXPECT_FALSE(c.Renamed) << plat::WideToUtf8(e.Message());
    EXPECT_EQ(e.Kind(), c.Failure) << plat::WideToUtf8(e.Message());
    if (c.Message) {
      EXPECT_EQ(e.Message(), c.Message);
    }
    // Nothing changed: both names hold what they held.
    if (!fromBefore.empty()) {
      EXPECT_EQ(ReadAll(from), fromBefore);
    }
    EXPECT_EQ(fs::exists(fs::symlink_status(to)), targetBefore);
    if (!targetBytes.empty()) {
      EXPECT_EQ(ReadAll(to), targetBytes);
    }
  }
  // A read-only file would stay behind in the scratch folder on Windows.
  std::error_code ignored;
  for (const auto& left : {from, to})
    if (fs::is_regular_file(left, ignored))
      fs::permissions(left, fs::perms::owner_write, fs::perm_options::add, ignored);
}
} // namespace

TEST(RenameIdentified, RefusesANameLongerThanANameMayBe) {
  TScratch scratch;
  // 255 characters: the file exists; its new name would have 256 (a JPEG named as PostScript).
  const auto from = scratch.Write(std::string(252, 'x') + ".ps", kJpeg);
  const auto identity = IdentifyFile(from);
  const auto fix = ExtensionFixOf(from, identity);
  ASSERT_TRUE(fix.Needed);
  try {
    RenameIdentified(from, fix.Target, identity);
    ADD_FAILURE() << "renamed";
  } catch (const ERenameError& e) {
    EXPECT_EQ(e.Kind(), TRenameFailure::TooLong);
#ifdef _WIN32
    EXPECT_EQ(e.Message(), L"The new name would be too long: 256 characters, and a name may have 255");
#else
    EXPECT_EQ(e.Message(), L"The new name would be too long: 256 bytes, and a name may have 255");
#endif
  }
  EXPECT_EQ(ReadAll(from), kJpeg);
}

TEST(RenameIdentified, RenamesALinkItselfAndLeavesItsTargetAlone) {
  TScratch scratch;
  const auto target = scratch.Write("kept.png", kJpeg);
  const auto link = scratch.Root() / "photo.png";
#ifdef _WIN32
  // WORKAROUND(wine): Wine 8 shows a symbolic link to a file as the file itself (no reparse-point attribute,
  // from any call), and its MoveFileExW moves the file the link leads to. Windows renames the link itself.
  // Remove when Wine gives a link to a file its reparse-point attribute.
  if (::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr)
    GTEST_SKIP() << "Wine renames the target of a link to a file";
  if (!::CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
    GTEST_SKIP() << "no symbolic links here: error " << ::GetLastError();
#else
  std::error_code error;
  fs::create_symlink(target.filename(), link, error);
  if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
#endif
  const auto identity = IdentifyFile(link);
  const auto fix = ExtensionFixOf(link, identity);
  ASSERT_TRUE(fix.Needed);
#ifdef _WIN32
  RenameIdentified(link, fix.Target, identity);
  EXPECT_NE(::GetFileAttributesW(fix.Target.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
  EXPECT_EQ(::GetFileAttributesW(link.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(::GetFileAttributesW(target.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
#else
  RenameIdentified(link, fix.Target, identity);
  EXPECT_TRUE(fs::is_symlink(fix.Target));
  EXPECT_EQ(fs::read_symlink(fix.Target), target.filename());
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
#endif
  EXPECT_EQ(ReadAll(target), kJpeg);
}

#ifndef _WIN32
TEST(RenameIdentified, ReadOnlyFolderIsAccessDenied) {
  TScratch scratch;
  const auto folder = scratch.Root() / "locked";
  fs::create_directory(folder);
  const auto from = folder / "photo.png";
  {
    std::ofstream(from, std::ios::binary)
        .write(reinterpret_cast<const char*>(kJpeg.data()), std::ssize(kJpeg));
  }
  const auto identity = IdentifyFile(from);
  const TLockedFolder locked(folder);
  if (!locked.Locked()) GTEST_SKIP() << "cannot lock a folder here";
  try {
    RenameIdentified(from, folder / "photo.jpg", identity);
    ADD_FAILURE() << "renamed";
  } catch (const ERenameError& e) {
    EXPECT_EQ(e.Kind(), TRenameFailure::AccessDenied);
    EXPECT_EQ(e.Message(), L"Access is denied");
  }
  EXPECT_EQ(ReadAll(from), kJpeg);
  EXPECT_FALSE(fs::exists(folder / "photo.jpg"));
}

TEST(RenameByLink, RenamesWithoutReplacingWhereTheFileSystemHasNoExclusiveRename) {
  TScratch scratch;
  const auto from = scratch.Write("a.png", kJpeg);
  const auto taken = scratch.Write("b.jpg", kGif);
  try {
    RenameByLink(from, taken);
    ADD_FAILURE() << "renamed over b.jpg";
  } catch (const ERenameError& e) {
    EXPECT_EQ(e.Kind(), TRenameFailure::TargetExists);
    EXPECT_EQ(e.Message(), L"b.jpg already exists");
  }
  EXPECT_EQ(ReadAll(taken), kGif);
  RenameByLink(from, scratch.Root() / "a.jpg");
  EXPECT_FALSE(fs::exists(from));
  EXPECT_EQ(ReadAll(scratch.Root() / "a.jpg"), kJpeg);
  struct stat st {};
  ASSERT_EQ(::stat((scratch.Root() / "a.jpg").c_str(), &st), 0);
  EXPECT_EQ(st.st_nlink, 1u); // one name again, not two
}
#else
TEST(RenameIdentified, ReadOnlyFolderIsAccessDenied) {
  TScratch scratch;
  const auto folder = scratch.Root() / "locked";
  fs::create_directory(folder);
  const auto from = folder / "photo.png";
  {
    std::ofstream(from, std::ios::binary)
        .write(reinterpret_cast<const char*>(kJpeg.data()), std::ssize(kJpeg));
  }
  const auto identity = IdentifyFile(from);
  RunUnderWine(L"Z:\\usr\\bin\\chattr +i", {folder});
  if (!WaitFor([&] { return !CanAddTo(folder); })) GTEST_SKIP() << "cannot lock a folder here";
  try {
    RenameIdentified(from, folder / "photo.jpg", identity);
    ADD_FAILURE() << "renamed";
  } catch (const ERenameError& e) {
    EXPECT_EQ(e.Kind(), TRenameFailure::AccessDenied) << plat::WideToUtf8(e.Message());
    EXPECT_EQ(e.Message(), L"Access is denied");
  }
  RunUnderWine(L"Z:\\usr\\bin\\chattr -i", {folder});
  WaitFor([&] { return CanAddTo(folder); });
  EXPECT_EQ(ReadAll(from), kJpeg);
  EXPECT_FALSE(fs::exists(folder / "photo.jpg"));
}

TEST(RenameIdentified, AFileHeldOpenWithoutSharingItsNameIsInUse) {
  TScratch scratch;
  const auto from = scratch.Write("photo.png", kJpeg);
  const auto identity = IdentifyFile(from);
  const HANDLE held = ::CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  try {
    RenameIdentified(from, scratch.Root() / "photo.jpg", identity);
    ADD_FAILURE() << "renamed";
  } catch (const ERenameError& e) {
    EXPECT_EQ(e.Kind(), TRenameFailure::InUse) << plat::WideToUtf8(e.Message());
  }
  ::CloseHandle(held);
  EXPECT_EQ(ReadAll(from), kJpeg);
  RenameIdentified(from, scratch.Root() / "photo.jpg", identity);
  EXPECT_EQ(ReadAll(scratch.Root() / "photo.jpg"), kJpeg);
}
#endif

} // namespace vex
} // namespace vex

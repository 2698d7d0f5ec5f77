/*
 * Runs the Win32 forms against the real environment, registry and file system. The fixture sets
 * one variable and collects registry messages, and the tests write their own registry values
 * before expanding paths that refer to them. The file size test makes and deletes a file in the
 * current directory.
 */
#include "theme/Lum.Files.h"

#include "platform/win32/Handles.h"
#include "theme/Lum.Probes_testutil.h"
#include "theme/Lum.Registry.h"

#include <gtest/gtest.h>

#include <winioctl.h>

namespace lum {
namespace {

using testing::TSavedRegistryValue;

const String ShellFolders = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const String MachineShellFolders = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
// Must name the same key as UserShellFoldersLocation, here without the hive; otherwise
// GetUserShellFolder would not see the value the test writes.
const String UserShellFolders = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

String Env(const wchar_t* name) {
  wchar_t buffer[1024] = {};
  const DWORD n = ::GetEnvironmentVariableW(name, buffer, 1024);
  // With 1024 or more, n is the size needed and the buffer holds no usable text, so such a
  // variable counts as empty.
  return String(buffer, n < 1024 ? n : 0);
}

void WriteText(const TSavedRegistryValue& value, const String& text) {
  value.Write([&](plat::TRegistry& reg, const String& name) { reg.WriteString(name, text); });
}

class PathExpansion : public ::testing::Test {
protected:
  void SetUp() override {
    ::SetEnvironmentVariableW(L"SIGROVE_TEST_DIR", L"D:\\data");
    // The hook captures this fixture, so it must be replaced before the fixture is destroyed;
    // TearDown puts the previous one back.
    FPrevious = SetRegistryMessageHook([this](const String& text) { Messages.push_back(text); });
  }
  void TearDown() override {
    ::SetEnvironmentVariableW(L"SIGROVE_TEST_DIR", nullptr);
    SetRegistryMessageHook(std::move(FPrevious));
  }
  std::vector<String> Messages;

private:
  TRegistryMessageHook FPrevious;
};

TEST_F(PathExpansion, EnvironmentVariables) {
  // Without this variable the path would keep its %USERPROFILE% text and the next comparison would
  // fail for an unrelated reason.
  ASSERT_FALSE(Env(L"USERPROFILE").empty());
  EXPECT_EQ(ReplaceEnvironmentVariables(L"%USERPROFILE%\\Pictures"), Env(L"USERPROFILE") + L"\\Pictures");
  // Both spellings reach the same variable, and each candidate replaces its own occurrence.
  EXPECT_EQ(ReplaceEnvironmentVariables(L"%sigrove_test_dir%\\x\\%SIGROVE_TEST_DIR%"),
            L"D:\\data\\x\\D:\\data");
  EXPECT_EQ(ReplaceEnvironmentVariables(L"%SIGROVE_NO_SUCH_VARIABLE%\\x"), L"%SIGROVE_NO_SUCH_VARIABLE%\\x");
  EXPECT_EQ(ExpandPathVariables(L"C:\\plain\\path"), L"C:\\plain\\path");
}

TEST_F(PathExpansion, ShellFolderNamesMachineFirst) {
  const TSavedRegistryValue user(HKEY_CURRENT_USER, ShellFolders, L"SigroveTestFolder");
  const TSavedRegistryValue userBoth(HKEY_CURRENT_USER, ShellFolders, L"SigroveTestBoth");
  // Writing under HKEY_LOCAL_MACHINE normally needs administrator rights.
  const TSavedRegistryValue machineBoth(HKEY_LOCAL_MACHINE, MachineShellFolders, L"SigroveTestBoth");
  WriteText(user, L"C:\\user folder");
  WriteText(userBoth, L"C:\\from user");
  WriteText(machineBoth, L"C:\\from machine");

  // This name is written only for the user, so the machine pass leaves it and the user pass
  // replaces it.
  EXPECT_EQ(ReplaceShellFolders(L"shell:SigroveTestFolder\\x"), L"C:\\user folder\\x");
  EXPECT_EQ(ReplaceShellFolders(L"shell:sigrovetestfolder\\x"), L"C:\\user folder\\x");
  EXPECT_EQ(ReplaceShellFolders(L"shell:SigroveTestBoth"), L"C:\\from machine");
  // Without a lower-case "shell:" the path is not looked at.
  EXPECT_EQ(ReplaceShellFolders(L"SHELL:SigroveTestFolder\\x"), L"SHELL:SigroveTestFolder\\x");
  // Once one is there, every spelling is replaced.
  EXPECT_EQ(ReplaceShellFolders(L"shell:SigroveTestBoth;SHELL:SigroveTestFolder"),
            L"C:\\from machine;C:\\user folder");
  EXPECT_EQ(ReplaceShellFolders(L"shell:SigroveNoSuchFolder\\x"), L"shell:SigroveNoSuchFolder\\x");
  // Folder names first, then the variables in what they gave.
  WriteText(user, L"%SIGROVE_TEST_DIR%\\in");
  // The path becomes %SIGROVE_TEST_DIR%\in\x, then D:\data\in\x. In the reverse order the variable
  // would remain.
  EXPECT_EQ(ExpandPathVariables(L"shell:SigroveTestFolder\\x"), L"D:\\data\\in\\x");
  EXPECT_TRUE(Messages.empty());
}

TEST_F(PathExpansion, UserShellFolders) {
  EXPECT_EQ(GetUserShellFolder(FXUserFolder::Profile), Env(L"USERPROFILE"));
  {
    const TSavedRegistryValue videos(HKEY_CURRENT_USER, UserShellFolders, L"My Video");
    videos.Write([](plat::TRegistry& reg, const String& name) {
      // Written as an expandable string, the registry type for text with %NAME% parts; the folder
      // must come back expanded.
      reg.WriteExpandString(name, L"%SIGROVE_TEST_DIR%\\Videos");
    });
    EXPECT_EQ(GetUserShellFolder(FXUserFolder::Videos), L"D:\\data\\Videos");
    // No value: an empty path, without a message.
    videos.Remove();
    EXPECT_EQ(GetUserShellFolder(FXUserFolder::Videos), L"");
  }
  EXPECT_TRUE(Messages.empty());
}

TEST(FileSizeOf, LargeSmallAndMissingFiles) {
  // The process id keeps test runs at the same time from sharing a file.
  const String name = L"sigrove-sparse-" + std::to_wstring(::GetCurrentProcessId()) + L".bin";
  {
    plat::THFile file(::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file);
    // Marking the file sparse spares the disk 5 GiB; the size checked below does not depend on it.
    DWORD returned = 0;
    ::DeviceIoControl(file.Get(), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
    LARGE_INTEGER size;
    // 5368709120 bytes, above 4294967296, so the size needs the high half as well.
    size.QuadPart = 5LL << 30;
    ASSERT_TRUE(::SetFilePointerEx(file.Get(), size, nullptr, FILE_BEGIN));
    ASSERT_TRUE(::SetEndOfFile(file.Get()));
  }
  // Asked after the block ends, since a directory entry can show an old size while the file is
  // open for writing.
  EXPECT_EQ(FileSizeOf(name), 5368709120LL);
  {
    // CREATE_ALWAYS cuts the existing file to zero length, so the three bytes written are its
    // whole size.
    plat::THFile file(::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file);
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(file.Get(), "abc", 3, &written, nullptr));
  }
  EXPECT_EQ(FileSizeOf(name), 3);
  ::DeleteFileW(name.c_str());
  // Deleted file, missing folder and empty name all give -1, which no real size can be.
  EXPECT_EQ(FileSizeOf(name), -1);
  EXPECT_EQ(FileSizeOf(L"C:\\no\\such\\folder\\file.txt"), -1);
  EXPECT_EQ(FileSizeOf(L""), -1);
}

} // namespace
} // namespace lum

#include "platform/win32/SysWin.h"

#include <gtest/gtest.h>

#include <gdiplus.h>
#include <objbase.h>

#include <thread>

using namespace plat;

TEST(SysWin, RealVersionIsTheSystemsNotTheCappedOne) {
  const TOSVersion v = GetRealOSVersion();
  // The test prefix reports Windows 10; a program without a manifest would be told 6.2 by GetVersionEx.
  EXPECT_EQ(v.Major, 10u);
  EXPECT_EQ(v.Minor, 0u);
  EXPECT_GT(v.Build, 0u);
  EXPECT_TRUE(v.AtLeast(6, 0));
  EXPECT_TRUE(v.AtLeast(10, 0));
  EXPECT_FALSE(v.AtLeast(10, 1));
}

TEST(SysWin, GdiPlusTokenStartsOnceAndStopsWithTheLast) {
  EXPECT_FALSE(TGdiPlusToken::Running());
  {
    TGdiPlusToken outer;
    {
      TGdiPlusToken inner;
      EXPECT_TRUE(TGdiPlusToken::Running());
    }
    EXPECT_TRUE(TGdiPlusToken::Running());
    Gdiplus::Bitmap bmp(4, 4, PixelFormat32bppARGB); // GDI+ works while a token lives
    EXPECT_EQ(bmp.GetLastStatus(), Gdiplus::Ok);
  }
  EXPECT_FALSE(TGdiPlusToken::Running());
}

TEST(SysWin, AComScopeHoldsComForItsThreadUntilItGoes) {
  std::thread worker([] {
    {
      const TComScope com;
      EXPECT_TRUE(com.Started());
      // Already started on this thread: a second start only counts.
      EXPECT_EQ(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
      ::CoUninitialize();
    }
    // Gone with the scope: the next start is a fresh one.
    EXPECT_EQ(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    ::CoUninitialize();
  });
  worker.join();
}

TEST(SysWin, FileExistence) {
  wchar_t tmp[MAX_PATH];
  ::GetTempPathW(MAX_PATH, tmp);
  const String dir = String(tmp) + L"sigrove-syswin-" + std::to_wstring(::GetCurrentProcessId());
  ASSERT_TRUE(::CreateDirectoryW(dir.c_str(), nullptr));
  const String file = dir + L"\\a.txt";
  ::CloseHandle(::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
  EXPECT_TRUE(FileExists(file));
  EXPECT_FALSE(FileExists(dir)); // a folder is no file
  EXPECT_TRUE(DirectoryExists(dir));
  EXPECT_FALSE(DirectoryExists(file));
  EXPECT_FALSE(FileExists(dir + L"\\b.txt"));
  EXPECT_FALSE(FileExists(L""));
  // Symbolic links: counted by their target. Windows may refuse to make them (no privilege), and
  // WORKAROUND(wine): Wine answers success without making one; the check runs where a link really exists,
  // asked of the dangling link rather than of the answer. Ask the answer when Wine makes the links it says.
  const String link = dir + L"\\link.txt", dangling = dir + L"\\dangling.txt";
  ::CreateSymbolicLinkW(link.c_str(), file.c_str(), 0);
  ::CreateSymbolicLinkW(dangling.c_str(), (dir + L"\\gone.txt").c_str(), 0);
  if (::GetFileAttributesW(dangling.c_str()) != INVALID_FILE_ATTRIBUTES) {
    EXPECT_TRUE(FileExists(link));
    EXPECT_FALSE(FileExists(dangling));
  }
  ::DeleteFileW(link.c_str());
  ::DeleteFileW(dangling.c_str());
  ::DeleteFileW(file.c_str());
  ::RemoveDirectoryW(dir.c_str());
}

TEST(SysWin, PathParts) {
  struct Case {
    const wchar_t* Path;
    const wchar_t *Name, *Dir, *Ext, *Drive;
  };
  const Case cases[] = {
      {L"C:\\data\\photo.PNG", L"photo.PNG", L"C:\\data", L".PNG", L"C:"},
      {L"C:\\my.folder\\README", L"README", L"C:\\my.folder", L"", L"C:"},
      {L"C:archive.tar.gz", L"archive.tar.gz", L"C:", L".gz", L"C:"},
      {L"C:\\", L"", L"C:\\", L"", L"C:"},
      {L"\\\\server\\share\\x.doc", L"x.doc", L"\\\\server\\share", L".doc", L"\\\\server\\share"},
      {L".bashrc", L".bashrc", L"", L".bashrc", L""},
      {L"name.", L"name.", L"", L".", L""},
      {L"a/b.txt", L"a/b.txt", L"", L".txt", L""}, // only backslash and colon separate
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.Path));
    EXPECT_EQ(ExtractFileName(c.Path), c.Name);
    EXPECT_EQ(ExtractFileDir(c.Path), c.Dir);
    EXPECT_EQ(ExtractFileExt(c.Path), c.Ext);
    EXPECT_EQ(ExtractFileDrive(c.Path), c.Drive);
  }
  EXPECT_EQ(ExtractFilePath(L"C:\\data\\photo.png"), L"C:\\data\\");
  EXPECT_EQ(ChangeFileExt(L"C:\\a.b\\c.txt", L".png"), L"C:\\a.b\\c.png");
  EXPECT_EQ(ChangeFileExt(L"C:\\a.b\\c", L".png"), L"C:\\a.b\\c.png");
  EXPECT_EQ(ChangeFileExt(L"c.txt", L""), L"c");
  EXPECT_EQ(IncludeTrailingPathDelimiter(L"C:\\x"), L"C:\\x\\");
  EXPECT_EQ(ExcludeTrailingPathDelimiter(L"C:\\x\\"), L"C:\\x");
}

TEST(SysWin, UnicodeCase) {
  EXPECT_EQ(AnsiUpperCase(L".png"), L".PNG");
  EXPECT_EQ(AnsiUpperCase(L"éàöñ"), L"ÉÀÖÑ");
  EXPECT_EQ(AnsiUpperCase(L"ελληνικά"), L"ΕΛΛΗΝΙΚΆ");
  EXPECT_EQ(AnsiUpperCase(L"кириллица"), L"КИРИЛЛИЦА");
  EXPECT_EQ(AnsiUpperCase(L"mixed 123 ß"), L"MIXED 123 ß"); // one character to one
  EXPECT_EQ(AnsiUpperCase(L""), L"");
  EXPECT_EQ(AnsiLowerCase(L"ÄBC"), L"äbc");
}

TEST(SysWin, Dpi) {
  EXPECT_GE(SystemDpi(), 96);
  EXPECT_EQ(WindowDpi(nullptr), SystemDpi());
}

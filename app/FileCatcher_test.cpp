// TFileCatcher over a drop built in the test: the shell's order, long and non-ASCII paths, the drop point,
// and the drop finished exactly once.

#include "app/Drop_testutil.h"
#include "app/FileCatcher.h"

#include <gtest/gtest.h>

namespace {

using app::TFileCatcher;
using app::test::MakeDrop;
using app::test::TFinishCounter;

TEST(FileCatcher, ReadsEveryPathInOrderAndFinishesTheDropOnce) {
  TFinishCounter finished;
  const std::wstring longPath = L"C:\\" + std::wstring(300, L'a') + L"\\file.bin";
  const std::vector<std::wstring> paths = {L"C:\\one.txt", L"D:\\\x0444\x043E\x0442\x043E\\\x0444.png",
                                           longPath};
  HDROP drop = MakeDrop(paths, POINT{17, 42});
  {
    TFileCatcher catcher(drop);
    ASSERT_EQ(catcher.FileCount(), 3);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(catcher.GetFile(i), paths[std::size_t(i)]) << i;
    EXPECT_EQ(catcher.GetFile(3), L"");
    EXPECT_EQ(catcher.GetFile(-1), L"");
    EXPECT_EQ(catcher.DropPoint(), plat::TPoint(17, 42));
    EXPECT_EQ(finished.Finished(drop), 0) << "the drop stays open while the catcher lives";
  }
  EXPECT_EQ(finished.Finished(drop), 1);
}

} // namespace

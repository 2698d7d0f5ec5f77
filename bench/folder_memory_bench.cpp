// The memory the folder window's list holds for every row of a large tree, natively (where the heap can be
// counted exactly): the heap in use with every row of a check in the list, against the floor, the bytes of
// the rows' paths alone, counted at two bytes a character as Windows holds them.
// Target: under 100 MB for 100,000 files.
//
//   sigrove-folder-memory-bench FOLDER

#include "app/FolderCheck.h"

#include <malloc.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: sigrove-folder-memory-bench FOLDER\n");
    return 2;
  }
  const std::filesystem::path root = argv[1];
  const std::size_t before = mallinfo2().uordblks;
  app::TFolderModel model(root);
  {
    app::TFolderCheck check(root, nullptr);
    check.Wait();
    std::vector<app::TFolderRow> rows;
    check.Take(rows);
    model.Add(std::move(rows));
  }
  malloc_trim(0);
  const std::size_t held = mallinfo2().uordblks - before;
  std::size_t floor = 0;
  for (std::size_t i = 0; i < model.RowCount(); ++i)
    floor += (model.Row(i).Path.size() + 1) * 2;
  std::printf(
      "%zu rows: the list holds %.1f MB (%.0f bytes a row); their paths alone %.1f MB (%.0f bytes a row)\n",
      model.RowCount(), static_cast<double>(held) / 1048576.0,
      static_cast<double>(held) / static_cast<double>(model.RowCount()),
      static_cast<double>(floor) / 1048576.0,
      static_cast<double>(floor) / static_cast<double>(model.RowCount()));
  return 0;
}

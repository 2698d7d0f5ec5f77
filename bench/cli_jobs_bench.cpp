// Measures sigrove-cli -r on large trees, with one job and with the default (one per processor), against
// the least a single thread can do: open, read the leading block, close, one file after another, over the
// same list of files. Beside it, the least a walk of the tree does (each folder listed from the one that
// holds it, each file opened from its folder, read, closed), which -r cannot do without: on /usr it alone
// costs 1.15-1.25x the floor. Everything is measured in one run, warm cache, so the ratios compare like
// with like on a shared machine.
//
//   sigrove-jobs-bench [--files N] [--folders F] [--small-folders S] [--rounds R] [--usr] [--cli EXE]...
//                      [--wine EXE [--wine-files N]]
//
// A second generated tree holds S folders (20,000 by default) of one small file each, where listing the
// folders is most of the work. On each tree -j 256 is run too: its CPU time per file against -j 1's
// (target: within 1.3x; many jobs must not cost a lock and a wake-up per file). A third tree of 17 folders
// of 30,000 files each shows the memory that folders listed ahead hold, at -j 1, 2 and 256 (target: a few
// MiB above -j 1 whatever the jobs). --cli measures another build of sigrove-cli instead of this one; given
// more than once, each build is measured in every round, side by side (an older one against a newer).
// --usr adds /usr as a second tree; --wine runs the Windows build under Wine (1 and 2 jobs) on a tree of
// --wine-files files (20,000 by default). Times are medians over the rounds; peak memory is the largest
// resident set of any round.

#include "bench/ChildRun.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

using bench::RunChild;

// Every regular file under Root, in no particular order (symbolic links are not followed).
std::vector<std::string> FilesUnder(const fs::path& Root) {
  std::vector<std::string> files;
  std::error_code error;
  for (fs::recursive_directory_iterator it(Root, fs::directory_options::skip_permission_denied, error), end;
       it != end; it.increment(error)) {
    if (error) break;
    std::error_code ignored;
    if (it->is_regular_file(ignored) && !it->is_symlink(ignored)) files.push_back(it->path().string());
  }
  return files;
}

// The floor: open, one read of the leading block, close, for each file in turn.
double Floor(const std::vector<std::string>& Files) {
  static unsigned char buffer[512];
  volatile unsigned sink = 0;
  const auto start = Clock::now();
  for (const auto& path : Files) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    if (::read(fd, buffer, sizeof buffer) > 0) sink = sink + buffer[0];
    ::close(fd);
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The least a walk of the tree does, one thread: each folder opened from the one that holds it and listed,
// each regular file opened from its folder, one read of the leading block, closed. What -r costs beyond
// the floor before a file is identified at all; a second reference beside the floor.
void WalkFolder(int Parent, const char* Name, unsigned char* Buffer, volatile unsigned& Sink) {
  const int fd = ::openat(Parent, Name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  DIR* folder = ::fdopendir(fd);
  if (folder == nullptr) {
    ::close(fd);
    return;
  }
  while (const dirent* entry = ::readdir(folder)) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    if (entry->d_type == DT_DIR) {
      WalkFolder(::dirfd(folder), name, Buffer, Sink);
    } else if (entry->d_type == DT_REG) {
      const int file = ::openat(::dirfd(folder), name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
      if (file < 0) continue;
      if (::read(file, Buffer, 512) > 0) Sink = Sink + Buffer[0];
      ::close(file);
    }
  }
  ::closedir(folder);
}

double Walk(const std::string& Root) {
  static unsigned char buffer[512];
  volatile unsigned sink = 0;
  const auto start = Clock::now();
  WalkFolder(AT_FDCWD, Root.c_str(), buffer, sink);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void MakeTree(const fs::path& Root, int Files, int Folders) {
  static const std::vector<std::vector<unsigned char>> heads = {
      {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A},
      {0xFF, 0xD8, 0xFF, 0xE0},
      {0x50, 0x4B, 0x03, 0x04},
      {0x25, 0x50, 0x44, 0x46, 0x2D},
      {0x4D, 0x5A, 0x90, 0x00},
      {'h', 'e', 'l', 'l', 'o', '\n'},
      {0x8F, 0x00, 0x13, 0x77}};
  for (int i = 0; i < Files; ++i) {
    const auto folder = Root / ("folder" + std::to_string(i % Folders));
    if (i < Folders) fs::create_directories(folder);
    std::ofstream out(folder / ("file" + std::to_string(i) + ".bin"), std::ios::binary);
    auto bytes = heads[static_cast<std::size_t>(i) % heads.size()];
    bytes.resize(64 + static_cast<std::size_t>(i % 200), 'x');
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
}

struct TFigures {
  std::vector<double> Times;
  long PeakKiB = 0;
  void Add(double Seconds, long KiB) {
    Times.push_back(Seconds);
    PeakKiB = std::max(PeakKiB, KiB);
  }
};

// One build's figures on a tree, gathered over the rounds.
struct TContender {
  std::string Cli;
  TFigures One, All, Many, Listed;
  std::vector<double> OneRatios, AllRatios, CpuRatios, WalkRatios, OneWalkRatios, AllCpuRatios;
};

void Measure(const char* Title, const std::vector<std::string>& Clis, const std::string& Root, int Rounds) {
  const auto files = FilesUnder(Root);
  // The same files named on standard input, in the walk's order: what -r costs beyond identifying them.
  const auto list = fs::temp_directory_path() / ("sigrove-jobs-bench-list-" + std::to_string(::getpid()));
  {
    std::vector<std::string> sorted = files;
    std::sort(sorted.begin(), sorted.end());
    std::ofstream out(list);
    for (const auto& file : sorted)
      out << file << '\n';
  }
  std::printf("\n%s: %s, %zu files, median of %d rounds, warm cache\n", Title, Root.c_str(), files.size(),
              Rounds);
  RunChild({Clis.front(), "-r", Root}); // warms the cache
  Floor(files);
  TFigures floor, walk;
  std::vector<double> walkRatios;
  std::vector<TContender> contenders;
  for (const auto& cli : Clis)
    contenders.push_back({cli, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}});
  for (int r = 0; r < Rounds; ++r) {
    // Each round measures every contender once, so load from elsewhere falls on all alike.
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const double f = Floor(files);
    floor.Add(f, before.ru_maxrss);
    const double w = Walk(Root);
    walk.Add(w, before.ru_maxrss);
    walkRatios.push_back(w / f);
    for (auto& c : contenders) {
      const auto j1 = RunChild({c.Cli, "-j", "1", "-r", Root});
      const auto jn = RunChild({c.Cli, "-r", Root});
      const auto j256 = RunChild({c.Cli, "-j", "256", "-r", Root});
      const auto listed = RunChild({c.Cli, "-"}, list.string());
      c.Listed.Add(listed.Seconds, listed.PeakKiB);
      c.WalkRatios.push_back(jn.Seconds / listed.Seconds);
      c.One.Add(j1.Seconds, j1.PeakKiB);
      c.All.Add(jn.Seconds, jn.PeakKiB);
      c.Many.Add(j256.Seconds, j256.PeakKiB);
      c.OneRatios.push_back(j1.Seconds / f);
      c.OneWalkRatios.push_back(j1.Seconds / w);
      c.AllCpuRatios.push_back(jn.CpuSeconds / std::max(1e-6, j1.CpuSeconds));
      c.AllRatios.push_back(jn.Seconds / f);
      c.CpuRatios.push_back(j256.CpuSeconds / std::max(1e-6, j1.CpuSeconds));
    }
  }
  std::error_code ignored;
  fs::remove(list, ignored);
  const unsigned cores = std::max(1u, static_cast<unsigned>(sysconf(_SC_NPROCESSORS_ONLN)));
  std::printf("  %-46s %9s %9s %10s\n", "", "ms", "x floor", "peak KiB");
  std::printf("  %-46s %9.1f %9.2f %10ld\n", "floor: open, read 512 bytes, close (1 thread)",
              Median(floor.Times) * 1e3, 1.0, floor.PeakKiB);
  std::printf("  %-46s %9.1f %9.2f %10s   the least -r does\n", "walk: list, open, read 512 bytes, close",
              Median(walk.Times) * 1e3, Median(walkRatios), "");
  for (const auto& c : contenders) {
    if (Clis.size() > 1) std::printf("  %s\n", c.Cli.c_str());
    std::printf("  %-46s %9.1f %9.2f %10ld   target <= 1.3 (%.2fx the walk)\n", "sigrove-cli -j 1 -r",
                Median(c.One.Times) * 1e3, Median(c.OneRatios), c.One.PeakKiB, Median(c.OneWalkRatios));
    std::printf("  sigrove-cli -r (default: %u jobs)%*s %9.1f %9.2f %10ld   target <= 0.7 (1.0 on /usr); CPU "
                "%.2fx -j 1\n",
                cores, cores < 10 ? 14 : 13, "", Median(c.All.Times) * 1e3, Median(c.AllRatios),
                c.All.PeakKiB, Median(c.AllCpuRatios));
    std::printf("  %-46s %9.1f %9s %10ld   CPU %.2fx that of -j 1 (target <= 1.3)\n", "sigrove-cli -j 256 -r",
                Median(c.Many.Times) * 1e3, "", c.Many.PeakKiB, Median(c.CpuRatios));
    std::printf("  %-46s %9.1f %9s %10ld   -r takes %.2fx its time (target <= 1.2)\n",
                "sigrove-cli - (the same files from a list)", Median(c.Listed.Times) * 1e3, "",
                c.Listed.PeakKiB, Median(c.WalkRatios));
  }
}

// Memory with folders listed ahead: wide folders, each listing large.
void MeasureMemory(const std::vector<std::string>& Clis, const std::string& Root) {
  std::printf("\nWide folders: %s, peak resident memory\n", Root.c_str());
  RunChild({Clis.front(), "-r", Root});
  for (const auto& cli : Clis) {
    if (Clis.size() > 1) std::printf("  %s\n", cli.c_str());
    const long one = RunChild({cli, "-j", "1", "-r", Root}).PeakKiB;
    std::printf("  %-46s %10ld KiB\n", "sigrove-cli -j 1 -r", one);
    for (const char* jobs : {"2", "256"}) {
      const long peak = RunChild({cli, "-j", jobs, "-r", Root}).PeakKiB;
      std::printf("  sigrove-cli -j %-3s -r%*s %10ld KiB   %+ld KiB over -j 1 (target: a few MiB)\n", jobs,
                  29, "", peak, peak - one);
    }
  }
}

void MeasureWine(const std::string& Exe, const std::string& Root, int Rounds) {
  std::printf("\nUnder Wine: %s -r on %zu files, median of %d rounds\n", Exe.c_str(), FilesUnder(Root).size(),
              Rounds);
  RunChild({"wine", Exe, "-r", Root});
  TFigures one, two;
  std::vector<double> ratios;
  for (int r = 0; r < Rounds; ++r) {
    const auto a = RunChild({"wine", Exe, "-j", "1", "-r", Root});
    const auto b = RunChild({"wine", Exe, "-j", "2", "-r", Root});
    one.Add(a.Seconds, a.PeakKiB);
    two.Add(b.Seconds, b.PeakKiB);
    ratios.push_back(b.Seconds / a.Seconds);
  }
  std::printf("  %-46s %9s %10s\n", "", "ms", "peak KiB");
  std::printf("  %-46s %9.1f %10ld\n", "sigrove-cli.exe -j 1 -r", Median(one.Times) * 1e3, one.PeakKiB);
  std::printf("  %-46s %9.1f %10ld   %.2fx the time of -j 1\n", "sigrove-cli.exe -j 2 -r",
              Median(two.Times) * 1e3, two.PeakKiB, Median(ratios));
}

} // namespace

int main(int argc, char** argv) {
  // Each line as it is made, also into a pipe or a file: a long run shows how far it has come.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  int files = 100000, folders = 1000, rounds = 5, wineFiles = 20000, smallFolders = 20000;
  bool usr = false;
  std::string wine;
  std::vector<std::string> clis;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--files" && hasValue)
      files = std::atoi(argv[++i]);
    else if (arg == "--folders" && hasValue)
      folders = std::atoi(argv[++i]);
    else if (arg == "--small-folders" && hasValue)
      smallFolders = std::max(1, std::atoi(argv[++i]));
    else if (arg == "--rounds" && hasValue)
      rounds = std::atoi(argv[++i]);
    else if (arg == "--wine" && hasValue)
      wine = argv[++i];
    else if (arg == "--wine-files" && hasValue)
      wineFiles = std::atoi(argv[++i]);
    else if (arg == "--usr")
      usr = true;
    else if (arg == "--cli" && hasValue)
      clis.push_back(argv[++i]);
    else {
      std::fprintf(stderr, "usage: sigrove-jobs-bench [--files N] [--folders F] [--small-folders S] "
                           "[--rounds R] [--usr] [--cli EXE]... "
                           "[--wine EXE [--wine-files N]]\n");
      return 2;
    }
  }
  if (clis.empty()) clis.push_back(SIGROVE_CLI);
  std::random_device rd;
  const fs::path root = fs::temp_directory_path() / ("sigrove-jobs-bench-" + std::to_string(rd()));
  MakeTree(root / "tree", files, std::max(1, folders));
  Measure("Generated tree", clis, (root / "tree").string(), rounds);
  // A folder per file: listing folders is most of the work, which the jobs share with the walk.
  MakeTree(root / "folders", smallFolders, smallFolders);
  Measure("Small folders", clis, (root / "folders").string(), rounds);
  if (usr) Measure("System tree", clis, "/usr", rounds);
  MakeTree(root / "wide", 17 * 30000, 17);
  MeasureMemory(clis, (root / "wide").string());
  fs::remove_all(root / "wide");
  if (!wine.empty()) {
    MakeTree(root / "wine", wineFiles, std::max(1, wineFiles / 100));
    MeasureWine(wine, (root / "wine").string(), rounds);
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return 0;
}

#pragma once
// Runs a benchmark's child program (Linux only): its wall time, peak resident memory and exit status.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace bench {

struct TChild {
  double Seconds;
  long PeakKiB;
  int Status;
  double CpuSeconds = 0; // user and system time of the child and what it waited for
};

// Runs a program with its output thrown away; answers its wall time and peak resident memory. The peak is
// taken by /usr/bin/time where it is installed: a child's own figure from wait4 would include this process's
// memory, which a spawned child inherits as its high-water mark until it execs; without it, that figure.
// Input, when given, is a file the child reads as its standard input.
inline TChild RunChild(const std::vector<std::string>& Command, const std::string& Input = {}) {
  static const std::filesystem::path report =
      std::filesystem::temp_directory_path() / ("sigrove-bench-rss-" + std::to_string(::getpid()));
  static const bool haveTime = ::access("/usr/bin/time", X_OK) == 0;
  std::vector<std::string> Args;
  if (haveTime) Args = {"/usr/bin/time", "-f", "%M", "-o", report.string()};
  Args.insert(Args.end(), Command.begin(), Command.end());
  std::vector<char*> argv;
  for (const auto& a : Args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!Input.empty()) posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, Input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return {-1, -1, -1};
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  posix_spawn_file_actions_destroy(&actions);
  long peak = usage.ru_maxrss;
  if (haveTime) {
    std::ifstream in(report);
    std::string line;
    while (std::getline(in, line))
      if (!line.empty() && line[0] >= '0' && line[0] <= '9') peak = std::atol(line.c_str());
  }
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return {seconds, peak, WIFEXITED(status) ? WEXITSTATUS(status) : -1, cpu};
}

} // namespace bench

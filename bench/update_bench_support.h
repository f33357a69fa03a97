// Shared pieces of the benchmarks that run the client's unattended update on a published
// repository: running a program with its time and peak memory, a tree of random files, and the
// environment that points the client at a server in a folder of its own.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "transfer_bench_support.h"

namespace korvel::bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Prepares what a benchmarked program works on, then runs it and returns its time, peak memory and
// exit status in a TRun. PointClientAt changes the environment of this process, and Measure hands
// that environment to the child, so the first has to be called before the client is measured. A
// status of -1 means that the program could not be started or did not exit normally.
struct TRun {
  double Seconds = 0;
  long PeakKiB = 0;
  int Status = -1;
};

// Runs a program to its end; wall time, its own peak resident size and exit status.
inline TRun Measure(const std::vector<std::string>& arguments,
                    const std::string& output = "/dev/null") {
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only descriptor 1 is redirected; error output still goes where the caller's goes.
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  TRun run;
  const auto start = Clock::now();
  pid_t pid = -1;
  // posix_spawn does not search PATH, so arguments[0] has to be a path.
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    // wait4 fills this for the one child; RUSAGE_CHILDREN would give the largest of all children
    // waited for so far.
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.PeakKiB = usage.ru_maxrss;
  }
  posix_spawn_file_actions_destroy(&actions);
  run.Seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return run;
}

inline std::string Bin(const std::string& program) {
  return (fs::path(KORVEL_BENCH_BIN_DIR) / program).string();
}

inline void WriteRandomTree(const fs::path& folder, int count, std::size_t totalBytes) {
  // Seeded with the count, so the same arguments give the same tree again.
  std::mt19937_64 random(count);
  std::vector<double> weights(count);
  double sum = 0;
  for (auto& weight : weights)
    sum += weight = std::exponential_distribution<double>(1.0)(random) + 0.05;
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    // Each file gets its share of the total, rounded down: with 1000 bytes and weights 0.5 and 1.5
    // the sizes are 250 and 750.
    bytes.resize(static_cast<std::size_t>(totalBytes * weights[i] / sum));
    for (std::size_t b = 0; b + 8 <= bytes.size(); b += 8) {
      const std::uint64_t value = random();
      std::memcpy(&bytes[b], &value, 8);
    }
    // Spreads the files over at most 100 folders; file 205 becomes d5/f205.bin.
    const fs::path file =
        folder / ("d" + std::to_string(i % 100)) / ("f" + std::to_string(i) + ".bin");
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
}

// Nothing is restored afterwards: a later MakeBenchFolder in this process would create its folder
// below the TMPDIR set here.
inline void PointClientAt(const fs::path& home, const std::string& server) {
  for (const char* sub : {"config", "data", "cache", "runtime", "tmp", "shared"})
    fs::create_directories(home / sub);
  fs::permissions(home / "runtime", fs::perms::owner_all);
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
  ::setenv("TMPDIR", (home / "tmp").c_str(), 1);
  ::setenv("KORVEL_TEST_SHARED_CACHE_ROOT", ((home / "shared").string() + "/").c_str(), 1);
  ::setenv("KORVEL_DEFAULT_SERVER_URL", server.c_str(), 1);
  ::setenv("KORVEL_SITE_URL", server.c_str(), 1);
  ::setenv("KORVEL_TEST_CONNECTION_STATE", "present", 1);
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
}

}  // namespace korvel::bench

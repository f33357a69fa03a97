// The per-file cost of the unattended update: installs and no-op updates of one application of
// N files (random sizes, fixed total) from a local nginx, for several N, each against what a
// person would do instead on the same data in the same run:
//   install  vs  curl fetching the same addresses over one connection, then cp -r and sync;
//   no-op    vs  md5sum over the installation and the package cache;
//   validation (the validation_bench program beside this one) vs md5sum of the installation.
// Prints the ratios, the cost per file and the client's peak memory.
//
//   update_sweep_bench [total MiB] [file count ...]     (defaults: 256 MiB; 2000 20000 50000)
// SWEEP_CLIENT_WRAPPER="heaptrack -o /tmp/sweep" (words split at spaces) runs the client under a
// profiler; the figures then measure the profiler too.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "update_bench_support.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace korvel::bench {
namespace {

// The client's command line, behind the optional profiler of SWEEP_CLIENT_WRAPPER.
std::vector<std::string> ClientCommand(const fs::path& install) {
  std::vector<std::string> command;
  if (const char* wrapper = std::getenv("SWEEP_CLIENT_WRAPPER")) {
    std::string word;
    for (const char* c = wrapper;; ++c) {
      if (*c == ' ' || *c == '\0') {
        if (!word.empty()) command.push_back(word);
        word.clear();
        if (*c == '\0') break;
      } else {
        word += *c;
      }
    }
  }
  for (const std::string& argument : {Bin("KorvelUpdater"), std::string("Sweep"), std::string("Internal-RC"), install.string()})
    command.push_back(argument);
  return command;
}

void Sweep(int count, std::size_t totalMiB, const std::string& temporaryRoot) {
  // The previous sweep pointed TMPDIR into its own, now removed, folder.
  ::setenv("TMPDIR", temporaryRoot.c_str(), 1);
  const fs::path work = MakeBenchFolder();
  BenchNginx nginx(work);
  const fs::path source = work / "source";
  WriteRandomTree(source, count, totalMiB << 20);
  const fs::path repository = nginx.Www() / "updates";
  if (Measure({Bin("KorvelPublish"), "add", repository.string(), "--app", "Sweep", "--version", "1.0.0.0",
               "--from", source.string()}).Status != 0) {
    std::printf("%d files: publishing failed\n", count);
    return;
  }
  PointClientAt(work / "home", nginx.Url("/updates/"));
  const fs::path install = work / "install";
  RunProgram({"/bin/sync"});

  const TRun ours = Measure(ClientCommand(install));
  // The same addresses over one connection, then the copy a person would make, made durable.
  const fs::path list = work / "curl.list";
  {
    std::ofstream out(list);
    for (const auto& entry : fs::recursive_directory_iterator(repository / "Sweep" / "1.0.0.0" / "files")) {
      if (!entry.is_regular_file()) continue;
      const std::string relative = fs::relative(entry.path(), repository).generic_string();
      out << "url = \"" << nginx.Url("/updates/" + relative) << "\"\noutput = \""
          << (work / "fetched" / fs::relative(entry.path(), repository)).string() << "\"\n";
    }
  }
  const auto start = Clock::now();
  RunProgram({"/usr/bin/curl", "-s", "--create-dirs", "-K", list.string()});
  RunProgram({"/bin/cp", "-r", (work / "fetched").string(), (work / "copied").string()});
  RunProgram({"/bin/sync"});
  const double theirs = std::chrono::duration<double>(Clock::now() - start).count();

  const TRun noop = Measure(ClientCommand(install));
  // md5sum over every file of the installation and of the package cache.
  const fs::path files = work / "md5.list";
  std::vector<std::string> md5 = {"/usr/bin/md5sum"};
  for (const auto& root : {install, work / "home" / "shared"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (entry.is_regular_file() && entry.path().extension() != ".xml") md5.push_back(entry.path().string());
    }
  }
  // xargs keeps the argument list within the system's limit, as a person's command would.
  {
    std::ofstream out(files);
    for (std::size_t i = 1; i < md5.size(); ++i) out << md5[i] << '\n';
  }
  const TRun sums = Measure({"/bin/sh", "-c", "xargs -d '\\n' md5sum < '" + files.string() + "'"});

  std::printf("%6d files, %zu MiB: install %.2f s vs %.2f s -> %.2f (%.0f us/file, peak %ld KiB, exit %d); "
              "no-op %.2f s vs %.2f s -> %.2f (%.0f us/file, peak %ld KiB, exit %d)\n",
              count, totalMiB, ours.Seconds, theirs, ours.Seconds / theirs, 1e6 * ours.Seconds / count,
              ours.PeakKiB, ours.Status, noop.Seconds, sums.Seconds, noop.Seconds / sums.Seconds,
              1e6 * noop.Seconds / count, noop.PeakKiB, noop.Status);
  std::fflush(stdout);
  // Validation of the same shape of tree, by the validation benchmark program.
  RunProgram({Bin("bench/validation_bench"), (work / "validation").string(), std::to_string(count),
              std::to_string(totalMiB), "1", "validation-only"});
  fs::remove_all(work);
}

}  // namespace
}  // namespace korvel::bench

int main(int argc, char** argv) {
  const std::size_t totalMiB = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
  std::vector<int> counts;
  for (int i = 2; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  if (counts.empty()) counts = {2000, 20000, 50000};
  const char* temporary = std::getenv("TMPDIR");
  const std::string temporaryRoot = temporary != nullptr && *temporary != '\0' ? temporary : "/tmp";
  for (int count : counts) korvel::bench::Sweep(count, totalMiB, temporaryRoot);
  return 0;
}

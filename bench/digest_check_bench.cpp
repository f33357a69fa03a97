// What the listed SHA-256 costs when a package file is checked before it is copied: the MD5 alone
// (lists without SHA256) against both digests from the one read. One 64 MiB file and 1,000
// files of 16 KiB, warm page cache; the small files also in runs of 64 hashed side by side, as
// the workers of a validation or an install take them.
//
//   digest_check_bench [Google Benchmark options]

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/DescriptorDigests.h"
#include "engine/HashCalculator.h"

namespace {

namespace fs = std::filesystem;

struct TFiles {
  fs::path Folder;
  std::vector<int> Descriptors;
  std::string MD5;
  std::string SHA256;  // deliberately not the file's: every byte must still be read
};

TFiles MakeFiles(const std::string& name, std::size_t count, std::size_t size) {
  const char* tmp = std::getenv("TMPDIR");
  TFiles files;
  files.Folder =
      fs::path(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") / ("korvel-digest-bench-" + name);
  fs::create_directories(files.Folder);
  std::mt19937 random(7);
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < count; ++i) {
    for (char& c : bytes) c = static_cast<char>(random());
    const fs::path path = files.Folder / std::to_string(i);
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    files.Descriptors.push_back(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  }
  files.MD5 = korvel::GetFileMD5((files.Folder / "0").string());
  files.SHA256 = std::string(64, 'a');
  return files;
}

void Run(benchmark::State& state, const TFiles& files, bool withSha256) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const int fd : files.Descriptors) {
      benchmark::DoNotOptimize(
          korvel::DescriptorHasDigests(fd, files.MD5, withSha256 ? files.SHA256 : ""));
      bytes += static_cast<std::size_t>(::lseek(fd, 0, SEEK_END));
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void RunInLanes(benchmark::State& state, const TFiles& files, bool withSha256) {
  constexpr std::size_t kRun = 64;
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (std::size_t first = 0; first < files.Descriptors.size(); first += kRun) {
      std::vector<korvel::TDigestRequest> requests;
      for (std::size_t i = first; i < std::min(first + kRun, files.Descriptors.size()); ++i) {
        requests.push_back({files.Descriptors[i], withSha256});
        bytes += static_cast<std::size_t>(::lseek(files.Descriptors[i], 0, SEEK_END));
      }
      benchmark::DoNotOptimize(korvel::DigestDescriptors(requests));
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

// Made on first use, so a filtered run writes only what it measures.
std::vector<TFiles> g_made;

const TFiles& Made(const std::string& name, std::size_t count, std::size_t size) {
  for (const TFiles& files : g_made) {
    if (files.Folder.filename() == "korvel-digest-bench-" + name) return files;
  }
  g_made.reserve(2);
  return g_made.emplace_back(MakeFiles(name, count, size));
}

const TFiles& LargeFile() { return Made("large", 1, 64u << 20); }
const TFiles& SmallFiles() { return Made("small", 1000, 16u << 10); }

void BM_LargeFile(benchmark::State& state) { Run(state, LargeFile(), state.range(0) != 0); }
void BM_SmallFiles(benchmark::State& state) { Run(state, SmallFiles(), state.range(0) != 0); }
void BM_SmallFilesInLanes(benchmark::State& state) {
  RunInLanes(state, SmallFiles(), state.range(0) != 0);
}

// Argument 0: MD5 only; 1: MD5 and SHA-256 from one read.
BENCHMARK(BM_LargeFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallFiles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallFilesInLanes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const TFiles& files : g_made) {
    for (const int fd : files.Descriptors) ::close(fd);
    fs::remove_all(files.Folder);
  }
  return 0;
}

// One 1 GiB file through the download routine beside curl -o, with the peak memory of the
// process that downloaded it. Run once; compare throughput and peak RSS.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "transfer/DownloadTask.h"
#include "transfer/TProxyServer.h"
#include "transfer_bench_support.h"

namespace korvel::bench {
namespace {

// Times the fetch of one nginx-served file twice, once inside this process through DownloadToFile
// and once through a spawned curl. Both benchmarks share a fixture that is built on first use,
// before the timed loop starts, so the file is written only once. Peak memory is read for this
// process alone, which is why the curl run reports no such counter.
constexpr std::uint64_t kSize = 1ull << 30;

struct Fixture {
  Fixture() : root(MakeBenchFolder()), nginx(root / "server") {
    std::ofstream file(nginx.Www() / "big.bin", std::ios::binary);
    std::string block(1 << 20, 'z');
    // 1024 blocks of 1 MiB make exactly kSize; a size that is not a multiple of the block would be
    // overshot by the last write.
    for (std::uint64_t written = 0; written < kSize; written += block.size()) file << block;
  }
  ~Fixture() { std::filesystem::remove_all(root); }
  // Must stay declared before nginx, which is built from it.
  std::filesystem::path root;
  BenchNginx nginx;
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

void BM_DownloadToFile(benchmark::State& state) {
  Fixture& fixture = Shared();
  TCredentials credentials;
  credentials.ServerAddress = fixture.nginx.Url("/");
  const std::string target = (fixture.root / "korvel.bin").string();
  // The peak is a high-water mark that never falls, so this earlier reading shows how much of the
  // final figure was reached before the download.
  const long rssBefore = PeakRssKiB();
  THttpClient client;
  for (auto _ : state) {
    // A package file, downloaded with its listed size as the cap.
    if (DownloadToFile(ManyFilesLock(), credentials, "big.bin", target, &client, kSize) != kDownloadFetched ||
        std::filesystem::file_size(target) != kSize) {
      state.SkipWithError("download failed");
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
  state.counters["peak_rss_MiB"] = PeakRssKiB() / 1024.0;
  state.counters["rss_before_MiB"] = rssBefore / 1024.0;
  std::filesystem::remove(target);
}

void BM_CurlOutput(benchmark::State& state) {
  Fixture& fixture = Shared();
  const std::string target = (fixture.root / "curl.bin").string();
  for (auto _ : state) {
    if (RunProgram({"/usr/bin/curl", "-s", "--noproxy", "*", "-o", target, fixture.nginx.Url("/big.bin")}) != 0) {
      state.SkipWithError("curl failed");
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
  std::filesystem::remove(target);
}

// Real time, because curl's work happens in another process whose CPU time is not counted here.
BENCHMARK(BM_DownloadToFile)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurlOutput)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvel::bench

BENCHMARK_MAIN();

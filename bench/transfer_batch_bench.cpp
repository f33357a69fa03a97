// A package batch of many small files through the batch download worker, beside wget fetching
// the same list over one connection. Run once; compare the two real times.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

#include "transfer/DownloadTask.h"
#include "transfer/TDownloadFilesTask.h"
#include "transfer/TInstallOrUpdateInfo.h"
#include "transfer/TaskMessages.h"
#include "transfer_bench_support.h"
#include "workers/TDispatcher.h"
#include "workers/TTaskMonitor.h"
#include "workers/TWorker.h"

namespace korvel::bench {
namespace {

constexpr int kFiles = 1000;
constexpr std::size_t kFileSize = 4096;

struct Fixture {
  Fixture() : root(MakeBenchFolder()), nginx(root / "server") {
    std::filesystem::create_directories(nginx.Www() / "pkg");
    std::string body(kFileSize, 'k');
    std::ofstream list(root / "list.txt");
    for (int i = 0; i < kFiles; ++i) {
      const std::string name = "file" + std::to_string(i) + ".bin";
      std::ofstream(nginx.Www() / "pkg" / name, std::ios::binary) << body;
      list << nginx.Url("/pkg/" + name) << '\n';
    }
    list.close();
    // The files just written are still being flushed; whichever run came first would pay for it.
    ::sync();
  }
  ~Fixture() { std::filesystem::remove_all(root); }
  // A new folder each run, nothing deleted in between: deleting thousands of files just before
  // a run makes the file system's inode allocation slower for whichever program runs next.
  std::filesystem::path Fresh(const std::string& name) {
    const auto folder = root / (name + std::to_string(++runs));
    std::filesystem::create_directories(folder);
    return folder;
  }
  int runs = 0;
  std::filesystem::path root;
  BenchNginx nginx;
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

// Receives the batch's answer the way the install worker does.
class Receiver : public TWorker {
 public:
  explicit Receiver(std::promise<int>& done) : m_done(done) {
    Handle(kMsgDownloadAppPackageComplete, [this](TMessageValue& value) {
      m_done.set_value(TakePayload<TInstallOrUpdateInfo>(value)->Result);
    });
  }

 private:
  std::promise<int>& m_done;
};

void BM_PackageBatch(benchmark::State& state) {
  Fixture& fixture = Shared();
  THeadlessDispatcher dispatcher;
  TTaskMonitor monitor(dispatcher);
  TCredentials credentials;
  credentials.ServerAddress = fixture.nginx.Url("/pkg/");
  for (auto _ : state) {
    state.PauseTiming();
    const auto folder = fixture.Fresh("korvel");
    std::promise<int> done;
    auto batch = CreateTask(std::make_unique<TDownloadFilesTask>(), "batch", monitor);
    auto receiver = CreateTask(std::make_unique<Receiver>(done), "receiver", monitor);
    auto info = std::make_unique<TInstallOrUpdateInfo>();
    info->DownloadCredentials = credentials;
    info->InstallUpdateTaskController = receiver;
    info->AppDataDirectory = folder.string();
    for (int i = 0; i < kFiles; ++i) {
      // Named after the file as if that were its digest: the batch stores it as name + ".PUT".
      auto entry = std::make_shared<TValidityData>();
      entry->FileName = entry->MD5 = "file" + std::to_string(i) + ".bin";
      entry->Size = std::to_string(kFileSize);
      info->PackageFiles.push_back(std::move(entry));
    }
    auto result = done.get_future();
    state.ResumeTiming();
    batch->Send(kMsgDownloadAppPackage, ObjectValue(std::move(info)));
    // Progress reports queue for the window; drain them so the batch never waits for room.
    while (result.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) dispatcher.ProcessPending();
    state.PauseTiming();
    if (result.get() != kDownloadFetched) state.SkipWithError("package batch failed");
    batch->Terminate();
    receiver->Terminate();
    state.ResumeTiming();
  }
  state.counters["files"] = kFiles;
}

void BM_WgetList(benchmark::State& state) {
  Fixture& fixture = Shared();
  for (auto _ : state) {
    state.PauseTiming();
    const auto folder = fixture.Fresh("wget");
    state.ResumeTiming();
    const int status = RunProgram({"/usr/bin/wget", "-q", "--no-proxy", "-P", folder.string(), "-i",
                                   (fixture.root / "list.txt").string()});
    if (status != 0) state.SkipWithError("wget failed");
  }
  state.counters["files"] = kFiles;
}

BENCHMARK(BM_PackageBatch)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WgetList)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvel::bench

BENCHMARK_MAIN();

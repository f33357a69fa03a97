// What the checks of a signed repository cost: the same application of N files (random sizes,
// fixed total) published twice on one nginx, once unsigned and once signed, named, pinned and
// timestamped, and installed and updated without change (a refresh and a compare) by the
// unattended command from each, the two alternating in every round, each with a client folder of
// its own. Prints the median seconds of each and the ratio signed / unsigned.
//
//   signed_update_bench [file count] [total MiB] [rounds]     (defaults: 2000 64 5)

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "update_bench_support.h"

namespace korvel::bench {
namespace {

struct TFigures {
  std::vector<double> Install;
  std::vector<double> Refresh;
  bool Failed = false;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// Installs into a new folder, then runs the update again with nothing to change.
void RunOnce(const fs::path& work, const std::string& name, const std::string& server,
             const std::string& trustedKeys, TFigures& figures) {
  const fs::path home = work / ("home-" + name);
  const fs::path install = work / ("install-" + name);
  fs::remove_all(home);
  fs::remove_all(install);
  PointClientAt(home, server);
  if (trustedKeys.empty()) {
    ::unsetenv("KORVEL_TRUSTED_KEYS");
  } else {
    ::setenv("KORVEL_TRUSTED_KEYS", trustedKeys.c_str(), 1);
  }
  const std::vector<std::string> command = {Bin("KorvelUpdater"), "Bench", "Internal-RC",
                                            install.string()};
  const TRun installed = Measure(command);
  const TRun refreshed = Measure(command);
  figures.Install.push_back(installed.Seconds);
  figures.Refresh.push_back(refreshed.Seconds);
  figures.Failed = figures.Failed || installed.Status != 0 || refreshed.Status != 0;
}

int Run(int count, std::size_t totalMiB, int rounds) {
  const fs::path work = MakeBenchFolder();
  BenchNginx nginx(work);
  const fs::path source = work / "source";
  WriteRandomTree(source, count, totalMiB << 20);
  const fs::path key = work / "release.pem";
  const fs::path publicKey = work / "release.pub";
  const fs::path plain = nginx.Www() / "plain";
  const fs::path signedRepository = nginx.Www() / "signed";
  const std::vector<std::string> add = {"add",     "--app",  "Bench",        "--version",
                                        "1.0.0.0", "--from", source.string()};
  auto publish = [&](const fs::path& repository, bool sign) {
    std::vector<std::string> command = {Bin("KorvelPublish"), add[0], repository.string()};
    command.insert(command.end(), add.begin() + 1, add.end());
    if (sign) command.insert(command.end(), {"--sign", key.string()});
    return Measure(command).Status == 0;
  };
  if (Measure({Bin("KorvelPublish"), "keygen", key.string()}, publicKey.string()).Status != 0 ||
      Measure({Bin("KorvelPublish"), "init", signedRepository.string(), "--repository", "bench",
               "--sign", key.string()})
              .Status != 0 ||
      !publish(plain, false) || !publish(signedRepository, true) ||
      Measure({Bin("KorvelPublish"), "timestamp", signedRepository.string(), "--key", key.string()})
              .Status != 0) {
    std::printf("publishing failed\n");
    return 1;
  }
  std::string trustedKeys;
  std::getline(std::ifstream(publicKey), trustedKeys);
  RunProgram({"/bin/sync"});

  TFigures unsignedFigures;
  TFigures signedFigures;
  for (int round = 0; round < rounds; ++round) {
    RunOnce(work, "plain", nginx.Url("/plain/"), "", unsignedFigures);
    RunOnce(work, "signed", nginx.Url("/signed/"), trustedKeys, signedFigures);
  }
  const double installPlain = Median(unsignedFigures.Install);
  const double installSigned = Median(signedFigures.Install);
  const double refreshPlain = Median(unsignedFigures.Refresh);
  const double refreshSigned = Median(signedFigures.Refresh);
  std::printf(
      "%d files, %zu MiB, median of %d rounds:\n"
      "  install          unsigned %.3f s, signed %.3f s -> %.3f\n"
      "  no-change update unsigned %.3f s, signed %.3f s -> %.3f\n",
      count, totalMiB, rounds, installPlain, installSigned, installSigned / installPlain,
      refreshPlain, refreshSigned, refreshSigned / refreshPlain);
  if (unsignedFigures.Failed || signedFigures.Failed) std::printf("  (a run failed)\n");
  fs::remove_all(work);
  return unsignedFigures.Failed || signedFigures.Failed ? 1 : 0;
}

}  // namespace
}  // namespace korvel::bench

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 2000;
  const std::size_t totalMiB = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 64;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
  return korvel::bench::Run(count, totalMiB, rounds);
}

// Measures the validation worker against md5sum, and an update of 10 % of the files against
// rsync --checksum, on one generated tree with a warm page cache; prints both ratios.
//
//   validation_bench [work folder] [file count] [total MiB] [runs] [validation-only]
//
// Defaults: a fresh folder below $TMPDIR (or /tmp), 2000 files, 1024 MiB, 3 runs (the median
// of the runs is compared). The work folder is removed at the end.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "config/TCredentials.h"
#include "engine/HashCalculator.h"
#include "engine/TInstallUpdateTask.h"
#include "engine/TValidationTask.h"
#include "transfer/TDownloadFilesTask.h"
#include "transfer/TDownloadOneFileTask.h"
#include "transfer/TInstallOrUpdateInfo.h"
#include "transfer/TInstallUpdateReport.h"
#include "transfer/TValidationReport.h"
#include "transfer/TaskMessages.h"
#include "workers/TDispatcher.h"
#include "workers/TTaskMonitor.h"
#include "workers/TWorker.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace korvel {
namespace {

// Generates an old and a new version of one file tree, then times the validation and update
// workers against md5sum and rsync on it. The workers get their jobs as messages, and their
// results come back through a dispatcher that this program runs itself until one has arrived.
// Generate must come first, since the measurements read its folders and file lists. Validation is
// measured before updates, which work on the same installation folder and restore it from an
// untouched copy before each run. Failures are thrown up to main, which still removes the work
// folder.
struct TBenchFile {
  std::string InstallPath;  // "dNN/"
  std::string FileName;
  std::string Digest;
};

// A xorshift generator: the same seed gives the same bytes. The added 1 turns seed 0 into state 1,
// as xorshift never leaves a state of 0. Only whole 8-byte words are written, so up to 7 bytes at
// the end keep their old value.
void Fill(std::string& bytes, std::uint64_t seed) {
  std::uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
  for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    std::memcpy(&bytes[i], &state, 8);
  }
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open is caught here too, because it leaves the stream in a failed state.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// One size serves the whole list because the generated files are equally long. The server path is
// v2/ in both lists, since only the new version's files are written below the server folder. Names
// go in unescaped, which works as long as they contain no XML special characters.
std::string ListXml(const std::vector<TBenchFile>& files, std::size_t size) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ValidityCheck><ValidityData>\n";
  for (const auto& file : files) {
    xml += "<File Name=\"" + file.FileName + "\"><ServerPath>v2/" + file.InstallPath +
           "</ServerPath><InstallPath>" + file.InstallPath + "</InstallPath><MD5>" + file.Digest +
           "</MD5><Size>" + std::to_string(size) + "</Size></File>\n";
  }
  return xml + "</ValidityData></ValidityCheck>\n";
}

// Runs a program with arguments in folder, output discarded; seconds of wall time.
double RunProgram(const std::vector<std::string>& arguments, const fs::path& folder) {
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // The time includes starting the process, not just its work.
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The child leaves with _exit so that it does not flush output buffers copied from the parent.
    if (::chdir(folder.c_str()) != 0) _exit(126);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // The message carries the raw wait status, not the exit code: a program that cannot be started
  // exits with 127 and is reported as 32512.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(arguments[0] + " failed with status " + std::to_string(status));
  }
  return seconds;
}

// Other programs on the machine take cores from the contenders unequally: a one-process md5sum
// hardly notices a busy core, a worker that hashes on every core does.
std::string LoadAverage() {
  // The first two fields are the averages over one and five minutes.
  std::ifstream in("/proc/loadavg");
  std::string one, five;
  in >> one >> five;
  return one + " " + five;
}

// Works on its own copy, so the caller's order is kept. An even number of values gives the upper
// of the middle two: 1, 2, 3, 4 gives 3. The list must not be empty.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void CopyTree(const fs::path& from, const fs::path& to) {
  // Without this, files left by an earlier run would survive in the target, as the copy only adds
  // to what is there.
  fs::remove_all(to);
  fs::copy(from, to, fs::copy_options::recursive);
}

// Runs one job at a time: a timing method sends a message, Wait returns once m_result is set, and
// the method clears it again. A result left in place would end the next Wait at once.
class TBench {
 public:
  // The size per file is rounded down: 1024 MiB over 2000 files gives 536870 bytes each. The count
  // must not be zero.
  TBench(fs::path work, int count, std::size_t totalBytes, int runs, bool withUpdate)
      : m_work(std::move(work)), m_count(count), m_size(totalBytes / count), m_runs(runs),
        m_withUpdate(withUpdate) {
    // Only the two final results are kept; other messages from the tasks are ignored here.
    m_monitor.OnTaskMessage = [this](TTaskControl&, TOmniMessage& message) {
      if (message.MsgID == kMsgValidationResult || message.MsgID == kMsgUpdateResult) {
        m_result = std::move(std::get<std::unique_ptr<TaskPayload>>(message.Value));
      }
    };
    // Shared by the validation and update runs and kept until the bench ends, while the other
    // tasks are created anew for each run.
    m_oneFile = CreateTask(std::make_unique<TDownloadOneFileTask>(), "one file", m_monitor);
    // A folder path rather than a web address, so no HTTP server takes part in these timings.
    m_credentials.ServerAddress = (m_work / "server").string() + "/";
  }
  ~TBench() {
    m_oneFile->Terminate();
  }

  void Generate() {
    std::string bytes(m_size, '\0');
    for (int i = 0; i < m_count; ++i) {
      // A hundred files to a folder: file 250 becomes d2/file250.bin.
      TBenchFile file{"d" + std::to_string(i / 100) + "/", "file" + std::to_string(i) + ".bin", ""};
      Fill(bytes, static_cast<std::uint64_t>(i));
      file.Digest = GetBufferMD5(bytes.data(), bytes.size());
      WriteFile(m_work / "install" / file.InstallPath / file.FileName, bytes);
      WriteFile(m_work / "cache" / file.InstallPath / (file.Digest + ".PUT"), bytes);
      // Stored before the digest below is replaced, so the old list keeps the digest of the
      // installed bytes.
      m_oldFiles.push_back(file);
      // Every tenth file changes in the new version.
      if (i % 10 == 0) {
        // The offset keeps this seed apart from those of the old files for counts up to a million.
        Fill(bytes, static_cast<std::uint64_t>(i) + 1000000);
        file.Digest = GetBufferMD5(bytes.data(), bytes.size());
      }
      WriteFile(m_work / "server" / "v2" / file.InstallPath / file.FileName, bytes);
      m_newFiles.push_back(file);
    }
    WriteFile(m_work / "server" / "v1" / "ValidityCheck.xml", ListXml(m_oldFiles, m_size));
    WriteFile(m_work / "server" / "v2" / "ValidityCheck.xml", ListXml(m_newFiles, m_size));
    fs::create_directories(m_work / "userdata");
    // Updates change the installation and may change the cache; these copies let each run start
    // from the old version again.
    CopyTree(m_work / "install", m_work / "install-pristine");
    CopyTree(m_work / "cache", m_work / "cache-pristine");
    // The new version without its list: what rsync copies from.
    CopyTree(m_work / "server" / "v2", m_work / "rsync-source");
    fs::remove(m_work / "rsync-source" / "ValidityCheck.xml");
  }

  // Returns the whole md5sum command line, not just the paths. They are relative to the install
  // folder, so it has to be run from there.
  std::vector<std::string> RelativePaths() const {
    std::vector<std::string> paths{"md5sum", "--"};
    for (const auto& file : m_oldFiles) paths.push_back(file.InstallPath + file.FileName);
    return paths;
  }

  double TimeValidation(const std::string& version) {
    auto worker = CreateTask(std::make_unique<TValidationTask>(), "validation", m_monitor);
    auto report = std::make_unique<TValidationReport>();
    report->ValidityData.ServerPath = version + "/ValidityCheck.xml";
    report->ValidityData.InstallPath = (m_work / "userdata" / "ValidityCheck.xml").string();
    report->AppName = "Bench";
    report->AppRoot = (m_work / "install").string() + "/";
    report->DownloadCredentials = m_credentials;
    report->DownloadTaskController = m_oneFile;
    report->SubTaskController = worker;
    // The clock starts after the worker and its report are set up, so only the job itself is
    // timed.
    const auto start = Clock::now();
    worker->Send(kMsgCheckValidity, ObjectValue(std::move(report)));
    Wait();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    auto* result = dynamic_cast<TValidationReport*>(m_result.get());
    // A run that did not find every file is an error, so that incomplete work cannot pass as a
    // fast time.
    if (result == nullptr || result->FoundFileList.size() != static_cast<std::size_t>(m_count)) {
      throw std::runtime_error("validation did not find every file correct");
    }
    m_result.reset();
    worker->Terminate();
    return seconds;
  }

  double TimeUpdate() {
    CopyTree(m_work / "install-pristine", m_work / "install");
    CopyTree(m_work / "cache-pristine", m_work / "cache");
    // Puts the old version's list back, so that each run begins as an installation of v1 with its
    // files, cache and list in agreement.
    fs::copy_file(m_work / "server" / "v1" / "ValidityCheck.xml", m_work / "userdata" / "ValidityCheck.xml",
                  fs::copy_options::overwrite_existing);
    auto files = CreateTask(std::make_unique<TDownloadFilesTask>(), "packages", m_monitor);
    auto worker = CreateTask(std::make_unique<TInstallUpdateTask>(), "install", m_monitor);
    auto info = std::make_unique<TInstallOrUpdateInfo>();
    info->AppName = "Bench";
    info->AppSelectedVersion = "2.0";
    info->AppRoot = (m_work / "install").string() + "/";
    // The handler in the constructor waits for this ID; with another one the result would be
    // ignored and Wait would run into its time limit.
    info->RetMsgID = kMsgUpdateResult;
    info->DownloadCredentials = m_credentials;
    info->ConfigRepository = info->AppDataDirectory = (m_work / "cache").string() + "/";
    info->DownloadOneFileTaskController = m_oneFile;
    info->DownloadFilesTaskController = files;
    info->InstallUpdateTaskController = worker;
    info->XMLValidityData.ServerPath = "v2/ValidityCheck.xml";
    info->XMLValidityData.InstallPath = (m_work / "userdata" / "ValidityCheck.xml").string();
    // The fresh copies above are not part of an update: whoever flushes the file system must
    // not pay for them.
    ::sync();
    const auto start = Clock::now();
    worker->Send(kMsgInstallOrUpdateApplication, ObjectValue(std::move(info)));
    Wait();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    auto* report = dynamic_cast<TInstallUpdateReport*>(m_result.get());
    if (report == nullptr || !report->InstallUpdateResult) {
      throw std::runtime_error("update failed: " + (report ? report->InstallOrUpdateResultMessage : std::string()));
    }
    m_result.reset();
    worker->Terminate();
    files->Terminate();
    return seconds;
  }

  double TimeRsync() {
    // Restored for each run, or rsync would find the changed files already copied by the run
    // before.
    CopyTree(m_work / "install-pristine", m_work / "rsync-target");
    ::sync();
    // The slash after the source makes rsync copy the folder's contents instead of the folder
    // itself. With --checksum it compares contents rather than sizes and times, and here old and
    // new files do have equal sizes.
    return RunProgram({"rsync", "-a", "--checksum", (m_work / "rsync-source").string() + "/",
                       (m_work / "rsync-target").string() + "/"},
                      m_work);
  }

  void Run() {
    // Line buffering shows each result as it is printed, even into a pipe; it has to be set before
    // the first output.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("tree: %d files, %zu bytes each, %.0f MiB in all; %d runs, median compared\n", m_count,
                m_size, static_cast<double>(m_size) * m_count / (1 << 20), m_runs);
    Generate();
    std::printf("load average before: %s\n", LoadAverage().c_str());
    // Warm the page cache with the files every contender reads.
    RunProgram(RelativePaths(), m_work / "install");
    TimeValidation("v1");

    std::vector<double> md5sum, validation;
    // The contenders take turns, so a slow change in machine load affects both medians rather than
    // just one.
    for (int i = 0; i < m_runs; ++i) {
      md5sum.push_back(RunProgram(RelativePaths(), m_work / "install"));
      validation.push_back(TimeValidation("v1"));
    }
    const double md5Median = Median(md5sum), validationMedian = Median(validation);
    std::printf("md5sum, one process:        %8.3f s\n", md5Median);
    std::printf("validation worker:          %8.3f s\n", validationMedian);
    // The target is only printed; missing it does not change the exit status.
    std::printf("validation / md5sum:        %8.3f  (target at most 0.55)\n",
                validationMedian / md5Median);
    std::printf("load average after validation: %s\n", LoadAverage().c_str());

    if (!m_withUpdate) return;
    std::vector<double> update, rsync;
    for (int i = 0; i < m_runs; ++i) {
      rsync.push_back(TimeRsync());
      update.push_back(TimeUpdate());
    }
    const double updateMedian = Median(update), rsyncMedian = Median(rsync);
    std::printf("rsync -a --checksum:        %8.3f s\n", rsyncMedian);
    std::printf("update worker (10 %% new):   %8.3f s\n", updateMedian);
    std::printf("update / rsync:             %8.3f\n", updateMedian / rsyncMedian);
    std::printf("load average after update: %s\n", LoadAverage().c_str());
  }

 private:
  // Throws after 30 minutes without a result, so a stuck worker ends the bench instead of hanging
  // it.
  void Wait() {
    if (!m_dispatcher.RunUntil([this] { return m_result != nullptr; }, std::chrono::minutes(30))) {
      throw std::runtime_error("no result from the worker");
    }
  }

  fs::path m_work;
  int m_count;
  std::size_t m_size;
  int m_runs;
  bool m_withUpdate;
  std::vector<TBenchFile> m_oldFiles, m_newFiles;
  TCredentials m_credentials;
  THeadlessDispatcher m_dispatcher;
  // Takes the dispatcher by its constructor, so it must stay declared after it.
  TTaskMonitor m_monitor{m_dispatcher};
  std::shared_ptr<TTaskControl> m_oneFile;
  std::unique_ptr<TaskPayload> m_result;
};

}  // namespace
}  // namespace korvel

int main(int argc, char** argv) {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/korvel-bench-XXXXXX";
  fs::path work;
  // An empty first argument counts as none, which allows the later ones to be given with a fresh
  // folder.
  if (argc > 1 && argv[1][0] != '\0') {
    work = argv[1];
    fs::create_directories(work);
  } else {
    // mkdtemp writes the chosen name into base itself, so base is the folder's path only after
    // this call.
    if (::mkdtemp(base.data()) == nullptr) return 1;
    work = base;
  }
  const int count = argc > 2 ? std::atoi(argv[2]) : 2000;
  const std::size_t totalMiB = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 1024;
  const int runs = argc > 4 ? std::atoi(argv[4]) : 3;
  const bool withUpdate = !(argc > 5 && std::string(argv[5]) == "validation-only");
  int status = 0;
  try {
    // Lives inside the try block, so its destructor has ended the shared download task before the
    // folder is removed below.
    korvel::TBench bench(work, count, totalMiB << 20, runs, withUpdate);
    bench.Run();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench failed: %s\n", error.what());
    status = 1;
  }
  std::error_code ignored;
  // The overload with an error code does not throw, so a failed removal leaves the exit status as
  // the bench set it.
  fs::remove_all(work, ignored);
  return status;
}

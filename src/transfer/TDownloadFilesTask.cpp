#include "transfer/TDownloadFilesTask.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>

#include "common/KvlLogging.h"
#include "common/StringUtils.h"
#include "common/Translate.h"
#include "platform/FileIo.h"
#include "transfer/DownloadTask.h"
#include "transfer/TDownloadFileDataList.h"
#include "transfer/TInstallOrUpdateInfo.h"
#include "transfer/TOperationProgress.h"
#include "transfer/TOrderedFetch.h"
#include "transfer/TProgressReport.h"
#include "transfer/TaskMessages.h"

namespace korvel {

namespace {

const TTransferReuse kResumeInterrupted{.Resume = true, .Conditional = false, .Origin = {}};

// Smaller files are fetched again whole after an interruption: keeping a part and its validator
// costs several file operations per file, more than refetching a small file, and a large
// application has tens of thousands of small files.
constexpr std::uint64_t kResumeFromBytes = 256u << 10;

std::string StepText(const std::string& fileName) {
  std::string text = TranslateText("Step 1/2: Downloading %s...");
  // Inserted by hand rather than by a formatter: a translated text is not a trusted format.
  if (const auto mark = text.find("%s"); mark != std::string::npos) text.replace(mark, 2, fileName);
  return text;
}

// The cache folders the package files go to, each once.
std::set<std::string> PackageFolders(const std::vector<TPackageFile>& list,
                                     const std::string& cache) {
  std::set<std::string> folders;
  for (const TPackageFile& entry : list) {
    folders.insert(std::filesystem::path(CachedFilePath(cache, *entry)).parent_path().string());
  }
  return folders;
}

// One file of a package batch into the cache, over the given connection.
TFetchOutcome FetchPackageFile(const TCredentials& credentials, const std::string& cache,
                               const TValidityData& entry, THttpClient& client,
                               std::recursive_mutex& lock) {
  const std::string target = CachedFilePath(cache, entry);
  TFetchOutcome outcome;
  outcome.EmptyEntry = PrepareEmptyFile(entry.Size, target);
  // Package files are listed with their size and digest, so a body continued from an earlier
  // attempt is checked like any other before it is used.
  const std::uint64_t listedSize = DownloadCapFor(entry.Size);
  client.ClearLastOutcome();
  outcome.Result = DownloadToFile(
      lock, credentials, entry.ServerPath + entry.FileName, target, &client, listedSize,
      listedSize >= kResumeFromBytes ? kResumeInterrupted : TTransferReuse());
  outcome.Transfer = client.LastOutcome();
  return outcome;
}

// Where a batch stands: its bytes so far, the file it is at and how many files are done.
struct TBatchPoint {
  std::uint64_t Done = 0;
  std::size_t File = 0;
  std::size_t FilesDone = 0;
};

// The bytes of a batch so far, which both connections add to: the listed sizes of the files
// that are done and what has arrived of those under way. The file the batch is at is the first
// one under way, the one its outcomes wait for: naming whichever connection spoke last would
// make the label jump between two files.
class TBatchBytes {
 public:
  TBatchPoint Received(std::size_t index, std::uint64_t bytes) {
    std::lock_guard guard(m_mutex);
    m_underWay[index] = bytes;
    return PointLocked(index);
  }
  TBatchPoint Settled(std::size_t index, std::uint64_t listedBytes) {
    std::lock_guard guard(m_mutex);
    m_underWay.erase(index);
    m_settled += listedBytes;
    ++m_filesDone;
    return PointLocked(index);
  }

 private:
  TBatchPoint PointLocked(std::size_t index) const {
    TBatchPoint point{m_settled, m_underWay.empty() ? index : m_underWay.begin()->first, m_filesDone};
    for (const auto& [file, bytes] : m_underWay) point.Done += bytes;
    return point;
  }

  std::mutex m_mutex;
  std::uint64_t m_settled = 0;
  std::size_t m_filesDone = 0;
  std::map<std::size_t, std::uint64_t> m_underWay;
};

// Ends a client's reports when its fetch ends, by return or by error.
class TSinkScope {
 public:
  TSinkScope(THttpClient& client, std::function<void(std::uint64_t)> sink) : m_client(client) {
    m_client.SetProgressSink(std::move(sink));
  }
  ~TSinkScope() { m_client.SetProgressSink({}); }
  TSinkScope(const TSinkScope&) = delete;
  TSinkScope& operator=(const TSinkScope&) = delete;

 private:
  THttpClient& m_client;
};

}  // namespace

bool PrepareEmptyFile(const std::string& size, const std::string& target) {
  if (size.empty()) return false;
  const std::string trimmed = TrimBlanks(size);
  long long number = 0;
  const char* first = trimmed.data() + (!trimmed.empty() && trimmed[0] == '+' ? 1 : 0);
  const char* last = trimmed.data() + trimmed.size();
  const auto [end, error] = std::from_chars(first, last, number);
  if (trimmed.empty() || error != std::errc() || end != last) {
    throw std::runtime_error("'" + size + "' is not a valid integer value");
  }
  if (number != 0) return false;
  { std::ofstream create(target, std::ios::binary | std::ios::trunc); }
  std::error_code exists;
  return std::filesystem::is_regular_file(target, exists);
}

TDownloadFilesTask::TDownloadFilesTask() {
  HandleTransfer(kMsgDownloadAppPackage,
                 [this](TMessageValue& value) { OMDownloadAppPackage(value); });
  HandleTransfer(kMsgDownloadXMLFiles, [this](TMessageValue& value) { OMDownloadXMLFiles(value); });
}

void TDownloadFilesTask::OMDownloadAppPackage(TMessageValue& value) {
  std::lock_guard lock(ManyFilesLock());
  std::unique_ptr<TInstallOrUpdateInfo> info = TakePayload<TInstallOrUpdateInfo>(value);
  if (!info) {
    LogInfo("Package download request without an operation");
    return;
  }
  try {
    const std::vector<TPackageFile>& list = info->PackageFiles;
    if (list.empty()) {
      info->Result = kDownloadNotFetched;
    } else {
      const std::string cache = WithTrailingSlash(info->AppDataDirectory);
      RemoveStalePartFilesIn(PackageFolders(list, cache));
      const int count = static_cast<int>(list.size());
      const auto cancelled = [this] { return TransferAborted(); };
      // The operation's bar, carried on into its copy step; a batch asked for without one
      // still shows its own bytes.
      std::shared_ptr<TOperationProgress> progress = info->Progress;
      if (!progress) {
        std::uint64_t listed = 0;
        for (const TPackageFile& entry : list) listed += ListedBytesOf(*entry);
        progress = std::make_shared<TOperationProgress>(info->AppName, listed, std::vector<std::uint64_t>());
      }
      progress->Enter(TOperationProgress::TStep::Download, count);
      TBatchBytes bytes;
      // Both connections report; one at a time, so that the window sees the figures in the
      // order they were taken.
      std::mutex reporting;
      std::size_t named = list.size();  // the file the step's text names
      const auto report = [&](const TBatchPoint& point) {
        std::lock_guard guard(reporting);
        // The text is made only when the file changes: this runs for every buffer that arrives.
        std::string text;
        if (point.File != named) {
          named = point.File;
          text = StepText(list[named]->FileName);
        }
        // "File n of m" counts on with the files that are done, whichever connection did them.
        const auto number = static_cast<std::int32_t>(std::min(point.FilesDone + 1, list.size()));
        if (auto due = progress->Advance(number, point.Done, std::move(text))) {
          SendToOwnerWait(kMsgProgress, ObjectValue(std::move(due)), kProgressWait);
        }
      };
      TOrderedFetch fetch(
          list.size(), Client(), ManyFilesLock(),
          [&](std::size_t index, THttpClient& client, std::recursive_mutex& lock) {
            const TValidityData& entry = *list[index];
            TFetchOutcome outcome;
            {
              const TSinkScope scope(client, [&, index](std::uint64_t received) {
                report(bytes.Received(index, received));
              });
              report(bytes.Received(index, 0));
              outcome = FetchPackageFile(info->DownloadCredentials, cache, entry, client, lock);
            }
            const bool arrived = outcome.Result == kDownloadFetched || outcome.EmptyEntry;
            report(bytes.Settled(index, arrived ? ListedBytesOf(entry) : 0));
            return outcome;
          },
          [&](std::size_t index) { return CachedFilePath(cache, *list[index]); }, cancelled, cancelled);
      for (int index = 0; index < count; ++index) {
        const TFetchOutcome outcome = fetch.Take(static_cast<std::size_t>(index));
        info->Result = outcome.Result;
        if (cancelled()) {
          // Whether the cancel came between files or broke a transfer off, the batch is not
          // complete; only a last file that had arrived before it stands.
          if (outcome.EndsBatch() || index + 1 < count) info->Result = kDownloadNotFetched;
          break;
        }
        if (outcome.EndsBatch()) {
          info->FailedPackage = list[index]->ServerPath + list[index]->FileName;
          info->FailedOutcome = outcome.Transfer;
          break;
        }
      }
      if (info->Result == kDownloadFetched && !cancelled()) {
        std::lock_guard guard(reporting);
        SendToOwnerWait(kMsgProgress, ObjectValue(progress->Settle()), kProgressWait);
      }
    }
  } catch (const std::exception& error) {
    // The batch is incomplete: whatever the last file gave, the operation must not read success.
    info->Result = kDownloadNotFetched;
    LogInfoFmt("Package download of %s stopped: %s", info->AppName, std::string(error.what()));
  }
  std::shared_ptr<TTaskControl> installer = info->InstallUpdateTaskController;
  if (installer) {
    installer->Send(kMsgDownloadAppPackageComplete, ObjectValue(std::move(info)));
  } else {
    LogInfoFmt("Package download of %s has nobody to answer", info->AppName);
  }
}

void TDownloadFilesTask::OMDownloadXMLFiles(TMessageValue& value) {
  std::lock_guard lock(ManyFilesLock());
  std::unique_ptr<TDownloadFileDataList> list = TakePayload<TDownloadFileDataList>(value);
  if (!list) {
    SendToOwner(kMsgDownloadXMLFilesComplete, TMessageValue(std::unique_ptr<TaskPayload>()));
    return;
  }
  try {
    std::vector<std::string> targets;
    for (const auto& entry : list->Items) targets.push_back(entry->ValidityData.InstallPath);
    RemoveStalePartFilesBeside(targets);
    for (auto& entry : list->Items) {
      Client().ClearLastOutcome();
      entry->DownloadResult =
          DownloadToFile(ManyFilesLock(), entry->DownloadCredentials, entry->ValidityData.ServerPath,
                         entry->ValidityData.InstallPath, DownloadCapFor(entry->ValidityData.Size), entry->Reuse);
      entry->Outcome = Client().LastOutcome();
    }
  } catch (const std::exception& error) {
    LogInfoFmt("Catalogue download stopped: %s", std::string(error.what()));
  }
  const auto answer = static_cast<std::uint16_t>(list->RetMsgID);
  SendToOwner(answer, ObjectValue(std::move(list)));
}

}  // namespace korvel

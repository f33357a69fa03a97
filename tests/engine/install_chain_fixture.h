// Runs the install-and-update worker, with the real download workers, on an installation folder
// of its own, its package cache and its user data folder below the test's root.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "engine/TFileApplier.h"
#include "engine/TInstallUpdateTask.h"
#include "transfer/TInstallOrUpdateInfo.h"
#include "transfer/TaskMessages.h"
#include "worker_chain_fixture.h"

namespace korvel::test {

class InstallChainTest : public WorkerChainTest {
 protected:
  void SetUp() override {
    WorkerChainTest::SetUp();
    m_root = (Root() / "app").string() + "/";
    m_cache = (Root() / "cache" / "KorvelCache").string() + "/";
    m_userData = (Root() / "userdata" / "Demo").string() + "/";
    for (const std::string& folder : {m_root, m_cache, m_userData}) {
      std::filesystem::create_directories(folder);
    }
  }

  std::unique_ptr<TInstallUpdateTask> NewWorker() {
    auto worker = std::make_unique<TInstallUpdateTask>();
    // The running client is the one installed in the folder being updated.
    worker->SetClientExecutable(m_root + kClientProgramName);
    return worker;
  }

  // Starts the worker (a new one when null) on putting version 2.0 of the application, as the
  // server's v2/ValidityCheck.xml lists it, into the folder; the number of the message its report
  // comes in.
  std::uint16_t StartInstallOrUpdate(TAppRunMode mode, const std::string& appName = "Demo",
                                     std::unique_ptr<TInstallUpdateTask> worker = nullptr,
                                     const TValidityData* setup = nullptr) {
    filesTask = CreateTask(std::make_unique<TDownloadFilesTask>(), "packages", monitor);
    workerTask = CreateTask(worker ? std::move(worker) : NewWorker(), "install", monitor);
    auto info = std::make_unique<TInstallOrUpdateInfo>();
    info->AppName = appName;
    info->AppVersion = info->AppSelectedVersion = "2.0";
    info->AppRoot = m_root;
    info->RunMode = mode;
    info->DryRun = m_dryRun;
    const std::uint16_t resultID = mode == aInstall ? kMsgInstallResult : kMsgUpdateResult;
    info->RetMsgID = resultID;
    info->DownloadCredentials = credentials;
    info->ConfigRepository = info->AppDataDirectory = m_cache;
    info->DownloadOneFileTaskController = oneFileTask;
    info->DownloadFilesTaskController = filesTask;
    info->InstallUpdateTaskController = workerTask;
    info->XMLValidityData.ServerPath = "v2/ValidityCheck.xml";
    info->XMLValidityData.InstallPath = m_userData + "ValidityCheck.xml";
    if (setup != nullptr) info->SetupData = *setup;
    workerTask->Send(kMsgInstallOrUpdateApplication, ObjectValue(std::move(info)));
    return resultID;
  }

  std::string m_root, m_cache, m_userData;
  bool m_dryRun = false;  // the next operation started only plans
};

}  // namespace korvel::test

// Download workers driven through the worker framework against an in-process server.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <filesystem>
#include <vector>

#include "support/TestEnvironment.h"
#include "transfer/DownloadTask.h"
#include "transfer/TDownloadFileData.h"
#include "transfer/TProxyServer.h"
#include "transfer/TaskMessages.h"
#include "support/TestHttpServer.h"
#include "workers/TDispatcher.h"
#include "workers/TTaskMonitor.h"
#include "workers/TWorker.h"

namespace korvel::test {

// Dates a file an hour back, as one left behind by an earlier run of the program.
inline void MakeOld(const std::filesystem::path& path) {
  struct timespec times[2] = {};
  ::clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= 3600;
  // Access and modification time both get the time 3600 seconds back.
  times[1] = times[0];
  // AT_SYMLINK_NOFOLLOW dates a symbolic link itself and not its target. A failed ASSERT leaves
  // only this helper; the calling test runs on.
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Stands in for the install, validation and change-log workers: passes every answer it gets on
// to its owner unchanged, so the test sees what reached it.
class RelayWorker : public TWorker {
 public:
  RelayWorker() {
    for (std::uint16_t id : {kMsgDownloadXMLComplete, kMsgDownloadAppVersionXMLComplete,
                             kMsgDownloadAppPackageComplete, kMsgDownloadAppSetupComplete}) {
      // The id is captured by value because the loop variable is gone when the handler runs. The
      // value is moved on, so nothing may use it here afterwards.
      Handle(id, [this, id](TMessageValue& value) { SendToOwner(id, std::move(value)); });
    }
  }
};

class DownloadWorkerTest : public HermeticTest {
 protected:
  struct Received {
    // Serves to tell which task sent the message. It does not own the task, so it must not be
    // followed once TerminateAll() has dropped the fixture's references.
    TTaskControl* Task;
    TOmniMessage Message;
  };

  void SetUp() override {
    // Removed before the proxy state is reset, so that proxy settings of the machine running the
    // tests are not in the environment.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY"}) SetVariable(name, std::nullopt);
    TProxyServer::ResetInstanceForTesting();
    for (const char* name : {"ok1.txt", "ok2.txt", "ok3.txt"}) {
      server.Server.Get(std::string("/app/") + name, [name](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string("content of ") + name, "text/plain");
      });
    }
    server.Start();
    credentials.ServerAddress = server.Url("/app/");
    monitor.OnTaskMessage = [this](TTaskControl& task, TOmniMessage& message) {
      // Moves the value out of the monitor's message, and keeps the messages in the order in which
      // they were dispatched.
      received.push_back(Received{&task, TOmniMessage{message.MsgID, std::move(message.Value)}});
    };
    std::filesystem::create_directories(Root() / "cache");
  }
  // Runs before the members are destroyed, so the tasks are ended while the monitor and the list
  // its callback fills still exist.
  void TearDown() override { TerminateAll(); }

  std::shared_ptr<TTaskControl> Start(std::unique_ptr<TWorker> worker, const std::string& name) {
    tasks.push_back(CreateTask(std::move(worker), name, monitor));
    return tasks.back();
  }
  void TerminateAll() {
    // Terminates every task before the first reference is released. A test may call this itself;
    // TearDown then finds an empty list.
    for (auto& task : tasks) task->Terminate();
    tasks.clear();
  }
  // Pumps the interface thread until a message with that number arrived; its index.
  std::size_t WaitFor(std::uint16_t msgID) {
    std::size_t index = 0;
    const bool arrived = dispatcher.RunUntil(
        [&] {
          // Searches from the start each time, so a message that came before the call counts, and
          // waiting twice for one number finds the same message again. On a timeout the result is
          // received.size(), which is not a valid index.
          for (index = 0; index < received.size(); ++index) {
            if (received[index].Message.MsgID == msgID) return true;
          }
          return false;
        },
        std::chrono::seconds(30));
    EXPECT_TRUE(arrived) << "message " << msgID << " never arrived";
    return arrived ? index : received.size();
  }
  std::string CachePath(const std::string& name) { return (Root() / "cache" / name).string(); }
  // One name serves as file name, server path and name in the cache folder: "ok1.txt" is stored as
  // cache/ok1.txt. The size is text and empty unless the test gives one.
  std::unique_ptr<TDownloadFileData> Entry(const std::string& file, const std::string& size = "") {
    auto entry = std::make_unique<TDownloadFileData>();
    entry->ValidityData.FileName = file;
    entry->ValidityData.ServerPath = file;
    entry->ValidityData.InstallPath = CachePath(file);
    entry->ValidityData.Size = size;
    entry->SetDownloadCredentials(credentials);
    return entry;
  }

  TestHttpServer server;
  TCredentials credentials;
  THeadlessDispatcher dispatcher;
  // Refers to the dispatcher, so it is declared after it and destroyed before it.
  TTaskMonitor monitor{dispatcher};
  std::vector<std::shared_ptr<TTaskControl>> tasks;
  std::vector<Received> received;
};

}  // namespace korvel::test

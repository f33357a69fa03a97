// Runs engine workers against the real download workers and an in-process HTTP server.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "config/TCredentials.h"
#include "engine/TValidationTask.h"
#include "engine_test_support.h"
#include "transfer/TDownloadFilesTask.h"
#include "transfer/TDownloadOneFileTask.h"
#include "transfer/TProxyServer.h"
#include "transfer/TValidationReport.h"
#include "transfer/TaskMessages.h"
#include "support/TestHttpServer.h"
#include "workers/TDispatcher.h"
#include "workers/TTaskMonitor.h"
#include "workers/TWorker.h"

namespace korvel::test {

// One message a worker sent to its owner.
struct TReceived {
  std::uint16_t MsgID = 0;
  std::int64_t Integer = 0;
  std::unique_ptr<TaskPayload> Payload;
};

class WorkerChainTest : public HermeticTest {
 protected:
  void SetUp() override {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"}) {
      SetVariable(name, std::nullopt);
    }
    TProxyServer::ResetInstanceForTesting();
    server.Server.Get(R"(/(.*))", [this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard<std::mutex> lock(m_filesMutex);
      const std::string path = request.matches[1];
      const auto status = m_statuses.find(path);
      if (status != m_statuses.end()) {
        response.status = status->second;
        return;
      }
      const auto file = m_files.find(path);
      if (file == m_files.end()) {
        response.status = 404;
        return;
      }
      response.set_content(file->second, "application/octet-stream");
    });
    server.Start();
    // A stop that comes before the listener runs is lost and leaves it blocked in accept.
    while (!server.Server.is_running()) std::this_thread::yield();
    credentials.ServerAddress = server.Url("/");
    monitor.OnTaskMessage = [this](TTaskControl&, TOmniMessage& message) {
      TReceived received;
      received.MsgID = message.MsgID;
      if (const auto* integer = std::get_if<std::int64_t>(&message.Value)) received.Integer = *integer;
      if (auto* object = std::get_if<std::unique_ptr<TaskPayload>>(&message.Value)) {
        received.Payload = std::move(*object);
      }
      messages.push_back(std::move(received));
    };
    oneFileTask = CreateTask(std::make_unique<TDownloadOneFileTask>(), "one file", monitor);
  }

  void TearDown() override {
    // Received payloads hold worker handles; workers go before the monitor.
    messages.clear();
    for (auto* task : {&workerTask, &filesTask, &oneFileTask}) {
      if (*task) (*task)->Terminate();
      task->reset();
    }
    server.Stop();
  }

  // Serves content at the path (relative to the server's base address).
  void Serve(const std::string& path, const std::string& content) {
    std::lock_guard<std::mutex> lock(m_filesMutex);
    m_files[path] = content;
  }
  // Answers the path with a bare status; 0 serves it normally again.
  void Answer(const std::string& path, int status) {
    std::lock_guard<std::mutex> lock(m_filesMutex);
    if (status == 0) {
      m_statuses.erase(path);
    } else {
      m_statuses[path] = status;
    }
  }

  // Processes owner messages until one numbered msgID has arrived; the safety limit only ends a
  // hung chain.
  TReceived* WaitFor(std::uint16_t msgID) {
    TReceived* found = nullptr;
    dispatcher.RunUntil(
        [&] {
          for (auto& message : messages) {
            if (message.MsgID == msgID) found = &message;
          }
          return found != nullptr;
        },
        std::chrono::seconds(60));
    return found;
  }

  template <class T>
  T* PayloadOf(TReceived* received) {
    return received == nullptr ? nullptr : dynamic_cast<T*>(received->Payload.get());
  }

  // Runs a new validation worker on the installation at root against the list the server gives
  // (kept at listPath); cancelFirst cancels the worker before it starts. Its report.
  TValidationReport* Validate(const std::string& root, const std::string& listPath, bool cancelFirst = false) {
    if (workerTask) workerTask->Terminate();
    messages.clear();
    workerTask = CreateTask(std::make_unique<TValidationTask>(), "validation", monitor);
    if (cancelFirst) workerTask->Cancel();
    auto report = std::make_unique<TValidationReport>();
    report->ValidityData.ServerPath = "v2/ValidityCheck.xml";
    report->ValidityData.InstallPath = listPath;
    report->AppName = "Demo";
    report->Version = "2.0";
    report->AppRoot = root;
    report->DownloadCredentials = credentials;
    report->DownloadTaskController = oneFileTask;
    report->SubTaskController = workerTask;
    workerTask->Send(kMsgCheckValidity, ObjectValue(std::move(report)));
    return PayloadOf<TValidationReport>(WaitFor(kMsgValidationResult));
  }

  std::vector<const TReceived*> MessagesNumbered(std::uint16_t msgID) const {
    std::vector<const TReceived*> found;
    for (const auto& message : messages) {
      if (message.MsgID == msgID) found.push_back(&message);
    }
    return found;
  }

  TestHttpServer server;
  TCredentials credentials;
  THeadlessDispatcher dispatcher;
  TTaskMonitor monitor{dispatcher};
  std::vector<TReceived> messages;
  std::shared_ptr<TTaskControl> oneFileTask;
  std::shared_ptr<TTaskControl> filesTask;
  std::shared_ptr<TTaskControl> workerTask;

 private:
  std::mutex m_filesMutex;
  std::map<std::string, std::string> m_files;
  std::map<std::string, int> m_statuses;
};

}  // namespace korvel::test

/*
 * Gets proxy credentials from a dialog on the interface thread for a caller on any thread. A
 * worker posts the question and sleeps on a condition variable until its own answer is done or
 * Close is called. Both strings are cleared first, so a closed prompt yields empty ones.
 */
#include "ui/dialogs/TQtProxyCredentialsPrompt.h"

#include <QCoreApplication>
#include <QThread>

#include "transfer/TProxyServer.h"
#include "ui/dialogs/TFrmProxyAuthentication.h"

namespace korvel {

TQtProxyCredentialsPrompt::TQtProxyCredentialsPrompt() : m_shared(std::make_shared<TShared>()) {}

TQtProxyCredentialsPrompt::~TQtProxyCredentialsPrompt() { Close(); }

void TQtProxyCredentialsPrompt::Close() {
  std::lock_guard lock(m_shared->Mutex);
  m_shared->Closed = true;
  m_shared->Changed.notify_all();
}

void TQtProxyCredentialsPrompt::ShowDialog(std::string& userName, std::string& password) {
  const TProxyInfo proxy = TProxyServer::GetInstance().ProxyInfo();
  const std::string address = proxy.Server.empty() ? std::string() : proxy.Server + ":" + std::to_string(proxy.Port);
  TFrmProxyAuthentication dialog(address);
  dialog.exec();
  userName = dialog.Username();
  password = dialog.Password();
}

void TQtProxyCredentialsPrompt::Ask(std::string& userName, std::string& password) {
  userName.clear();
  password.clear();
  {
    std::lock_guard lock(m_shared->Mutex);
    if (m_shared->Closed) return;
  }
  if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
    ShowDialog(userName, password);
    return;
  }
  struct TAnswer {
    bool Done = false;
    std::string UserName;
    std::string Password;
  };
  auto answer = std::make_shared<TAnswer>();
  // The posted task holds the shared state and the answer itself and does not use this, so it may
  // still run after the prompt is gone.
  std::shared_ptr<TShared> shared = m_shared;
  m_dispatcher.Post([shared, answer]() {
    {
      std::lock_guard lock(shared->Mutex);
      if (shared->Closed) return;
    }
    // The mutex is free while the dialog runs; otherwise Close would block for as long as it is
    // open.
    std::string user;
    std::string secret;
    ShowDialog(user, secret);
    std::lock_guard lock(shared->Mutex);
    answer->UserName = std::move(user);
    answer->Password = std::move(secret);
    answer->Done = true;
    shared->Changed.notify_all();
  });
  std::unique_lock lock(m_shared->Mutex);
  m_shared->Changed.wait(lock, [&]() { return answer->Done || m_shared->Closed; });
  if (!answer->Done) return;
  userName = answer->UserName;
  password = answer->Password;
}

}  // namespace korvel

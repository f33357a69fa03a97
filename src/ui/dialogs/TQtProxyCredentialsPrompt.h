// The transfer layer's credentials prompt as the window installs it: TFrmProxyAuthentication
// shown on the interface thread, also when a download worker asks.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "transfer/TProxyCredentialsPrompt.h"
#include "ui/TQtDispatcher.h"

namespace korvel {

class TQtProxyCredentialsPrompt : public TProxyCredentialsPrompt {
 public:
  // Create on the interface thread.
  TQtProxyCredentialsPrompt();
  ~TQtProxyCredentialsPrompt() override;

  // On the interface thread the dialog is shown at once; on any other thread it is posted to
  // the interface thread and the caller waits until it closes (or until Close).
  void Ask(std::string& userName, std::string& password) override;

  // Answers every waiting and every later question as a dismissed dialog. Called before the
  // workers that may be waiting are joined, so joining them cannot wait for the interface
  // thread that is doing the joining. Any thread.
  void Close();

 private:
  struct TShared {
    std::mutex Mutex;
    std::condition_variable Changed;
    bool Closed = false;
  };

  static void ShowDialog(std::string& userName, std::string& password);

  std::shared_ptr<TShared> m_shared;
  TQtDispatcher m_dispatcher;
};

}  // namespace korvel

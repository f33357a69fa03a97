// The running copy's ear for second copies: watches the hand-over socket from the event loop
// and passes each request of our own user on.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>

class QSocketNotifier;

namespace korvel {

class THandOverListener;

class THandOverReceiver : public QObject {
 public:
  // listener must already listen and outlive the receiver. onRequest runs on the interface
  // thread once per request from a peer of our own user; requests from other users and
  // malformed ones are logged and dropped.
  THandOverReceiver(THandOverListener& listener, std::function<void(std::int64_t)> onRequest,
                    QObject* parent = nullptr);
  ~THandOverReceiver() override;

  // Handles every request waiting now (also called by the socket notifier).
  void ReceivePending();

 private:
  THandOverListener& m_listener;
  std::function<void(std::int64_t)> m_onRequest;
  QSocketNotifier* m_notifier = nullptr;
};

}  // namespace korvel

#include "ui/THandOverReceiver.h"

#include <QSocketNotifier>

#include "common/KvlLogging.h"
#include "platform/HandOverChannel.h"

namespace korvel {

THandOverReceiver::THandOverReceiver(THandOverListener& listener,
                                     std::function<void(std::int64_t)> onRequest, QObject* parent)
    : QObject(parent), m_listener(listener), m_onRequest(std::move(onRequest)) {
  if (m_listener.Descriptor() < 0) return;
  m_notifier = new QSocketNotifier(m_listener.Descriptor(), QSocketNotifier::Read, this);
  connect(m_notifier, &QSocketNotifier::activated, this, [this]() { ReceivePending(); });
}

THandOverReceiver::~THandOverReceiver() = default;

void THandOverReceiver::ReceivePending() {
  // The handler may open a modal box whose event loop brings us here again; the notifier stays
  // off meanwhile so each request is taken once.
  if (m_notifier != nullptr) m_notifier->setEnabled(false);
  for (;;) {
    const THandOverRequest request = m_listener.AcceptOne();
    if (request.Status == THandOverStatus::hoNone) break;
    if (request.Status == THandOverStatus::hoForeignPeer) {
      LogInfoFmt("Hand-over refused: the peer runs as user %d", static_cast<int>(request.PeerUid));
      continue;
    }
    if (request.Status == THandOverStatus::hoMalformed) {
      LogInfo("Hand-over ignored: the request was not a mode value");
      continue;
    }
    if (m_onRequest) m_onRequest(request.Value);
  }
  if (m_notifier != nullptr) m_notifier->setEnabled(true);
}

}  // namespace korvel

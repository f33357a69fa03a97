#include "ui/TQtDispatcher.h"

#include <QMetaObject>

namespace korvel {

TQtDispatcher::TQtDispatcher() = default;

TQtDispatcher::~TQtDispatcher() = default;

void TQtDispatcher::Post(std::function<void()> job) {
  if (!job) return;
  // Queued to an object that lives on the interface thread: Qt removes the pending calls when
  // the object goes, so a late worker message cannot reach a destroyed window.
  QMetaObject::invokeMethod(&m_receiver, [job = std::move(job)]() { job(); }, Qt::QueuedConnection);
}

}  // namespace korvel

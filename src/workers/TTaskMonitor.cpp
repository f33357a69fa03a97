#include "workers/TTaskMonitor.h"

namespace korvel {

TTaskMonitor::TTaskMonitor(TDispatcher& dispatcher)
    : m_dispatcher(dispatcher), m_alive(std::make_shared<TTaskMonitor*>(this)) {}

TTaskMonitor::~TTaskMonitor() { *m_alive = nullptr; }

void TTaskMonitor::MessageQueued(std::shared_ptr<TTaskControl> task) {
  if (!task) return;
  // One delivery per queued message, each taking the oldest: the dispatcher runs jobs in order,
  // so a worker's messages arrive in the order it sent them.
  m_dispatcher.Post([alive = m_alive, task = std::move(task)] {
    TOmniMessage message;
    if (!task->TakeOwnerMessage(message)) return;
    TTaskMonitor* monitor = *alive;
    if (monitor != nullptr && monitor->OnTaskMessage) monitor->OnTaskMessage(*task, message);
  });
}

}  // namespace korvel

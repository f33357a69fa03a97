/*
 * Forwards a worker's sends, waits and stop checks to its task control, and routes each incoming
 * message to the handler registered under its number. The forwarding calls dereference m_task,
 * which is still null in the constructor.
 */
#include "workers/TWorker.h"

namespace korvel {

TWorker::~TWorker() = default;

void TWorker::Handle(std::uint16_t msgID, std::function<void(TMessageValue&)> handler) {
  // A second registration for the same number replaces the first.
  m_handlers[msgID] = std::move(handler);
}

TTaskControl& TWorker::Task() { return *m_task; }

std::shared_ptr<TTaskControl> TWorker::TaskHandle() { return m_task->m_handle.lock(); }

void TWorker::SendToOwner(std::uint16_t msgID, TMessageValue value) {
  m_task->PostToOwner(msgID, std::move(value));
}

bool TWorker::SendToOwnerWait(std::uint16_t msgID, TMessageValue value, std::chrono::milliseconds wait) {
  return m_task->PostToOwnerWait(msgID, std::move(value), wait);
}

bool TWorker::WaitForMessage(std::uint16_t msgID, TMessageValue& value) {
  return m_task->WaitForMessage(msgID, value);
}

bool TWorker::StopRequested() const { return m_task->Stopped(); }

void TWorker::Dispatch(TOmniMessage& message) {
  auto found = m_handlers.find(message.MsgID);
  if (found == m_handlers.end()) return;
  // The value goes in by reference, so the handler can move a payload out of it.
  found->second(message.Value);
}

}  // namespace korvel

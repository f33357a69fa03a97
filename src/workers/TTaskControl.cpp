#include "workers/TTaskControl.h"

#include <exception>

#include "common/KvlLogging.h"
#include "workers/TTaskMonitor.h"
#include "workers/TWorker.h"

namespace korvel {

TTaskControl::TTaskControl(std::unique_ptr<TWorker> worker, std::string name, TTaskMonitor& monitor)
    : m_name(std::move(name)), m_monitor(monitor), m_worker(std::move(worker)) {
  m_worker->m_task = this;
}

TTaskControl::~TTaskControl() {
  // Only reached after HandleReleased has joined or detached the thread; a joinable thread here
  // would abort the process, so be defensive.
  if (m_thread.joinable()) m_thread.detach();
}

std::shared_ptr<TTaskControl> CreateTask(std::unique_ptr<TWorker> worker, const std::string& name,
                                         TTaskMonitor& monitor) {
  if (!worker) throw std::runtime_error("CreateTask needs a worker");
  std::shared_ptr<TTaskControl> self(new TTaskControl(std::move(worker), name, monitor));
  // The handle shares the object but has its own count: when the owners' last copy goes, the
  // worker is stopped, while the thread and pending deliveries keep the object itself alive.
  std::shared_ptr<TTaskControl> handle(self.get(), [keep = self](TTaskControl* control) mutable {
    control->HandleReleased();
    keep.reset();
  });
  self->m_self = self;
  self->m_handle = handle;
  {
    // The new thread first takes this lock, so it never sees m_threadId unset.
    std::lock_guard lock(self->m_mutex);
    self->m_thread = std::thread([keep = self]() mutable {
      keep->Run();
      keep.reset();
    });
    self->m_threadId = self->m_thread.get_id();
  }
  return handle;
}

bool TTaskControl::OnOwnThread() const { return std::this_thread::get_id() == m_threadId; }

void TTaskControl::Run() {
  { std::lock_guard lock(m_mutex); }
  TWorker& worker = *m_worker;
  try {
    worker.Initialize();
    TOmniMessage message;
    while (NextMessage(message)) {
      worker.Dispatch(message);
      message = TOmniMessage{};
    }
  } catch (const std::exception& error) {
    LogInfoFmt("Worker %s ended by an error: %s", m_name, std::string(error.what()));
  } catch (...) {
    LogInfoFmt("Worker %s ended by an unknown error", m_name);
  }
  try {
    worker.Cleanup();
  } catch (const std::exception& error) {
    LogInfoFmt("Worker %s failed to clean up: %s", m_name, std::string(error.what()));
  } catch (...) {
    LogInfoFmt("Worker %s failed to clean up", m_name);
  }
  bool tellOwner = false;
  {
    std::lock_guard lock(m_mutex);
    m_stop = true;
    m_finished = true;
    if (!m_terminatedByOwner) {
      tellOwner = true;
      // Past the capacity on purpose: the owner must learn that the worker is gone.
      m_ownerQueue.push_back(TOmniMessage{kMsgWorkerEnded, {}});
    }
  }
  m_inboxRoom.notify_all();
  m_ownerRoom.notify_all();
  if (tellOwner) m_monitor.MessageQueued(m_self.lock());
}

bool TTaskControl::NextMessage(TOmniMessage& message) {
  std::unique_lock lock(m_mutex);
  m_inboxFilled.wait(lock, [this] { return m_stop || !m_inbox.empty(); });
  if (m_stop) return false;
  message = std::move(m_inbox.front());
  m_inbox.pop_front();
  lock.unlock();
  m_inboxRoom.notify_one();
  return true;
}

bool TTaskControl::WaitForMessage(std::uint16_t msgID, TMessageValue& value) {
  std::unique_lock lock(m_mutex);
  auto found = m_inbox.end();
  m_inboxFilled.wait(lock, [&] {
    if (m_stop) return true;
    for (auto it = m_inbox.begin(); it != m_inbox.end(); ++it) {
      if (it->MsgID == msgID) {
        found = it;
        return true;
      }
    }
    return false;
  });
  if (m_stop) return false;
  value = std::move(found->Value);
  m_inbox.erase(found);
  lock.unlock();
  m_inboxRoom.notify_one();
  return true;
}

void TTaskControl::Send(std::uint16_t msgID, TMessageValue value) {
  {
    std::lock_guard lock(m_mutex);
    if (m_stop) return;
    if (m_inbox.size() >= kChannelCapacity) {
      throw TQueueFullError("Inbox of worker " + m_name + " is full");
    }
    m_inbox.push_back(TOmniMessage{msgID, std::move(value)});
  }
  m_inboxFilled.notify_all();
}

bool TTaskControl::SendWait(std::uint16_t msgID, TMessageValue value, std::chrono::milliseconds wait) {
  {
    std::unique_lock lock(m_mutex);
    if (!m_inboxRoom.wait_for(lock, wait, [this] { return m_stop || m_inbox.size() < kChannelCapacity; }) ||
        m_stop) {
      return false;
    }
    m_inbox.push_back(TOmniMessage{msgID, std::move(value)});
  }
  m_inboxFilled.notify_all();
  return true;
}

void TTaskControl::PostToOwner(std::uint16_t msgID, TMessageValue value) {
  {
    std::lock_guard lock(m_mutex);
    if (m_ownerQueue.size() >= kChannelCapacity) {
      throw TQueueFullError("Owner queue of worker " + m_name + " is full");
    }
    m_ownerQueue.push_back(TOmniMessage{msgID, std::move(value)});
  }
  m_monitor.MessageQueued(m_self.lock());
}

bool TTaskControl::PostToOwnerWait(std::uint16_t msgID, TMessageValue value,
                                   std::chrono::milliseconds wait) {
  {
    std::unique_lock lock(m_mutex);
    if (!m_ownerRoom.wait_for(lock, wait,
                              [this] { return m_stop || m_ownerQueue.size() < kChannelCapacity; }) ||
        m_stop) {
      return false;
    }
    m_ownerQueue.push_back(TOmniMessage{msgID, std::move(value)});
  }
  m_monitor.MessageQueued(m_self.lock());
  return true;
}

bool TTaskControl::TakeOwnerMessage(TOmniMessage& message) {
  {
    std::lock_guard lock(m_mutex);
    if (m_ownerQueue.empty()) return false;
    message = std::move(m_ownerQueue.front());
    m_ownerQueue.pop_front();
  }
  m_ownerRoom.notify_one();
  return true;
}

void TTaskControl::Cancel() { m_cancelled.store(true); }

bool TTaskControl::CancellationRequested() const { return m_cancelled.load(); }

bool TTaskControl::Stopped() const {
  std::lock_guard lock(m_mutex);
  return m_stop;
}

const std::string& TTaskControl::Name() const { return m_name; }

void TTaskControl::Terminate() {
  if (OnOwnThread()) {
    {
      std::lock_guard lock(m_mutex);
      m_stop = true;
    }
    m_inboxRoom.notify_all();
    m_ownerRoom.notify_all();
    return;
  }
  std::unique_ptr<TWorker> worker;
  std::deque<TOmniMessage> inbox;
  std::deque<TOmniMessage> ownerQueue;
  {
    std::lock_guard serial(m_terminateMutex);
    {
      std::lock_guard lock(m_mutex);
      m_stop = true;
      if (!m_finished) m_terminatedByOwner = true;
    }
    m_inboxFilled.notify_all();
    m_inboxRoom.notify_all();
    m_ownerRoom.notify_all();
    if (m_thread.joinable()) m_thread.join();
    std::lock_guard lock(m_mutex);
    m_terminatedByOwner = true;
    worker = std::move(m_worker);
    inbox.swap(m_inbox);
    ownerQueue.swap(m_ownerQueue);
  }
  // Freed outside the locks: payloads may hold handles of other workers (or of this one), and
  // releasing those may terminate further workers.
  ownerQueue.clear();
  inbox.clear();
  worker.reset();
}

void TTaskControl::HandleReleased() {
  if (OnOwnThread()) {
    // The last holder was the worker itself (a payload it freed): it cannot wait for its own
    // thread, so the thread is let go and ends on its own after the current message.
    {
      std::lock_guard lock(m_mutex);
      m_stop = true;
      m_terminatedByOwner = true;
    }
    m_thread.detach();
    return;
  }
  Terminate();
}

}  // namespace korvel

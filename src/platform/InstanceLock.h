// Named locks between processes of one user: a lock file held with flock. The lock ends with
// the process that holds it, also when that process crashes, so a stale file never blocks.
#pragma once

#include <string>

namespace korvel {

// The folder for this user's locks and hand-over socket, with a trailing '/':
// $XDG_RUNTIME_DIR when it is a real folder of ours that nobody else may enter, else the
// private temporary folder. "" when neither can be had.
std::string InstanceRuntimeFolder();

// The path of the file that stands for a lock or socket name: the runtime folder and the name
// with every character outside [A-Za-z0-9._-] replaced by '_', then suffix. "" without folder.
std::string InstanceRuntimePath(const std::string& name, const std::string& suffix);

class TInstanceLock {
 public:
  // name: the lock's name as other programs know it ("KorvelUpdater.exe").
  explicit TInstanceLock(std::string name);
  ~TInstanceLock();
  TInstanceLock(const TInstanceLock&) = delete;
  TInstanceLock& operator=(const TInstanceLock&) = delete;

  // Takes the lock without waiting; false when another holder has it (also another holder in
  // this process) or the lock file cannot be opened. Taking a held lock again returns true.
  bool TryAcquire();
  // Gives the lock up; does nothing when it is not held.
  void Release();
  bool IsHeld() const { return m_fd >= 0; }
  const std::string& Name() const { return m_name; }

 private:
  std::string m_name;
  int m_fd = -1;
};

// Whether some process holds the lock of that name right now (asked without taking it for
// longer than the question lasts).
bool IsInstanceLockTaken(const std::string& name);

}  // namespace korvel

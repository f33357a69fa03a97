// The channel through which a second copy of a program hands its request to the copy that is
// already running: a Unix-domain stream socket in the user's runtime folder. A request is one
// line with a decimal number. Only peers of the same user are believed.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace korvel {

enum class THandOverStatus {
  hoNone,         // nothing was waiting
  hoReceived,     // a well-formed value from a peer of our own user
  hoForeignPeer,  // the peer runs as another user; its value is not read
  hoMalformed,    // the peer sent no number, or more than a short line
};

struct THandOverRequest {
  THandOverStatus Status = THandOverStatus::hoNone;
  std::int64_t Value = 0;
  uid_t PeerUid = static_cast<uid_t>(-1);
};

// The running copy's end.
class THandOverListener {
 public:
  // name: the channel's name, shared by every copy ("Korvel__Updater_01").
  explicit THandOverListener(std::string name);
  ~THandOverListener();
  THandOverListener(const THandOverListener&) = delete;
  THandOverListener& operator=(const THandOverListener&) = delete;

  // Starts listening. Call only while holding the single-instance lock: a socket file left
  // behind by a copy that died is replaced. False when the runtime folder or socket fails.
  bool Listen();
  // The listening descriptor (non-blocking; readable when a request waits), -1 before Listen.
  int Descriptor() const { return m_fd; }
  // Accepts one waiting connection and reads its request; hoNone when none waits.
  // Waits at most about a second for a peer that connected but has not written yet.
  THandOverRequest AcceptOne();
  // Stops listening and removes the socket file.
  void Close();

 private:
  std::string m_name;
  std::string m_path;
  int m_fd = -1;
};

// The second copy's end: connects to the running copy and sends value. Retries for a short
// while when the socket is not there yet (the running copy may be between taking its lock and
// listening). False when nobody could be reached.
bool SendHandOver(const std::string& name, std::int64_t value);

}  // namespace korvel

// The files of a package batch fetched over two connections at once: the worker's own and one of
// a helper thread. Over a single connection every request waits for the answer to the one before,
// and the server and the client take turns on one core while the other stays idle.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "transfer/DownloadTask.h"
#include "transfer/THttpClient.h"

namespace korvel {

// What fetching one entry of the batch gave.
struct TFetchOutcome {
  int Result = 0;           // download result code
  bool EmptyEntry = false;  // listed as empty, and the empty file is there
  THttpOutcome Transfer;    // what the server or the transfer answered

  // A file that failed ends the batch; an empty entry's empty file stands in for its body.
  bool EndsBatch() const { return Result != kDownloadFetched && !EmptyEntry; }
};

// Each connection takes the next entry nobody has taken yet, so files are fetched in about list
// order; the worker takes their outcomes strictly in list order, so its progress and its rules
// for stopping see the batch as if it were fetched one by one. Once an entry has ended the batch
// (or its fetch threw), neither connection takes a further one; what the other connection had
// already taken is finished. Two entries with the same target are never fetched at the same
// time: the later waits, as it would have one by one.
class TOrderedFetch {
 public:
  // Fetches entry `index` over `client`, whose transfers hold `lock`. May throw: the error comes
  // out of Take for that entry.
  using TFetch = std::function<TFetchOutcome(std::size_t index, THttpClient& client,
                                             std::recursive_mutex& lock)>;
  using TTargetOf = std::function<std::string(std::size_t index)>;

  // Starts the helper when there is more than one entry. The helper takes no further entry once
  // `stopping` says so (the worker is cancelled or ended), and its transfer is aborted once
  // `ended` says so (a batch passes its cancel too: a cancel must not wait for a large file).
  TOrderedFetch(std::size_t count, THttpClient& client, std::recursive_mutex& lock, TFetch fetch,
                TTargetOf targetOf, std::function<bool()> stopping, std::function<bool()> ended);
  // Ends the helper: it takes no further entry and a transfer it still runs is aborted.
  ~TOrderedFetch();
  TOrderedFetch(const TOrderedFetch&) = delete;
  TOrderedFetch& operator=(const TOrderedFetch&) = delete;

  // The outcome of entry `index`; entries are taken in list order, each once. While it is not
  // there yet, the caller fetches the next free entry on its own connection.
  TFetchOutcome Take(std::size_t index);

 private:
  enum TConnection : std::size_t { kOwn = 0, kHelper = 1 };
  struct TSettled {
    TFetchOutcome Outcome;
    std::exception_ptr Error;
  };

  void RunHelper();
  // The next free entry for the connection, unless the other one is fetching its target.
  std::optional<std::size_t> ClaimLocked(TConnection connection);
  void FetchUnlocked(std::size_t index, TConnection connection, std::unique_lock<std::mutex>& held);

  const std::size_t m_count;
  THttpClient* m_clients[2];
  std::recursive_mutex* m_locks[2];
  TFetch m_fetch;
  TTargetOf m_targetOf;
  std::function<bool()> m_stopping;
  THttpClient m_helperClient;
  std::recursive_mutex m_helperLock;

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::size_t m_next = 0;             // first entry nobody has taken
  bool m_ended = false;               // an entry ended the batch
  std::atomic<bool> m_ending{false};  // changed under m_mutex, read by the abort check without it
  std::string m_fetching[2];          // target each connection is fetching, "" when idle
  std::map<std::size_t, TSettled> m_settled;  // outcomes not yet taken
  std::thread m_helper;
};

}  // namespace korvel

// An update repository on disk: the catalogue "KorvelApps.xml" at its root and, per version,
// the folder "<App>/<Version>/" with the validity list, the files and the extras.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "publish/TPublishFlusher.h"
#include "publish/TPublishRequest.h"

namespace korvel {

// Called after each copied file of a version: files and bytes done so far, and in all.
using TPublishProgress = std::function<void(std::size_t filesDone, std::size_t fileCount,
                                            std::uintmax_t bytesDone, std::uintmax_t byteCount)>;

class TPublishRepository {
 public:
  // flusher, when given, outlives the repository object; the real flushes otherwise.
  explicit TPublishRepository(std::string root, TPublishFlusher* flusher = nullptr);

  // Copies the version's files into the repository, writes its validity list and adds it to
  // the catalogue. On failure returns false with a message for the publisher and leaves the
  // repository as it was: the version folder is staged under a temporary name, flushed to
  // disk, renamed into place (that rename flushed too) and only then listed in the catalogue,
  // so neither a server reader nor a power loss leaves a listed version without its files.
  bool AddVersion(const TPublishRequest& request, std::string& error);

  // Reports AddVersion's copying of the version's files.
  void SetProgress(TPublishProgress progress) { m_progress = std::move(progress); }

  // Checks every version the catalogue lists: its validity list, and every listed file with
  // its size and digest. Returns one line per problem; empty when everything is in place.
  std::vector<std::string> Verify() const;

 private:
  std::string m_root;  // with a trailing '/'
  TPublishFlusher m_ownFlusher;
  TPublishFlusher* m_flusher;
  TPublishProgress m_progress;
};

}  // namespace korvel

// An update repository on disk: the catalogue "KorvelApps.xml" at its root and, per version,
// the folder "<App>/<Version>/" with the validity list, the files and the extras.
#pragma once

#include <string>
#include <vector>

#include "publish/TPublishFlusher.h"
#include "publish/TPublishRequest.h"

namespace korvel {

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

  // Checks every version the catalogue lists: its validity list, and every listed file with
  // its size and digest. Returns one line per problem; empty when everything is in place.
  std::vector<std::string> Verify() const;

 private:
  std::string m_root;  // with a trailing '/'
  TPublishFlusher m_ownFlusher;
  TPublishFlusher* m_flusher;
};

}  // namespace korvel

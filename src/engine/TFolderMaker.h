// Creating the folders of many files, each folder once.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

namespace korvel {

// Remembers which folders exist, so that thousands of files in a few folders cost a few mkdir
// calls instead of one per path component per file. Not thread-safe: one per operation and
// thread.
class TFolderMaker {
 public:
  // Makes the folder (with or without a trailing '/') and its missing parents with mode 0755;
  // true when it exists afterwards as a folder.
  bool Ensure(const std::string& folder);
  // The folders this maker created, parents before children.
  const std::vector<std::string>& Created() const { return m_created; }
  // Takes away again the folders a maker created (as Created gives them), children first; only
  // empty ones go, so a folder somebody filled meanwhile stays.
  static void RemoveEmpty(const std::vector<std::string>& created);

 private:
  std::unordered_set<std::string> m_known;
  std::vector<std::string> m_created;
};

}  // namespace korvel

// The record that lets an update interrupted by a crash or power loss be finished later.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvel {

// Name of the journal inside an application's roll-back folder.
inline constexpr const char* kUpdateJournalName = ".korvel-journal";

// Written into the roll-back folder before the first change to an installation and removed
// after the update succeeded or was rolled back. Paths below Root are relative to it (list
// entries, already checked); every other path is absolute.
class TUpdateJournal {
 public:
  std::string Root;                       // installation folder, trailing '/'
  bool Committed = false;                 // every new file is in place
  std::vector<std::string> Replaced;      // files with a copy in the roll-back folder
  std::vector<std::string> Added;         // files the installation did not have
  std::vector<std::string> Temporaries;   // our staged copies beside their targets
  std::vector<std::string> Obsolete;      // files of the old version to delete after the commit
  std::vector<std::string> CreatedFolders;
  std::string NewList;                    // downloaded validity list, made the stored one on commit
  std::string StoredList;

  // Writes the journal durably (file and folder flushed); false when it could not be written.
  bool Write(const std::string& rollBackDir) const;
  // Reads the journal of the folder; false when there is none or it cannot be trusted.
  bool Read(const std::string& rollBackDir);
  // Removes the journal durably.
  static bool Remove(const std::string& rollBackDir);
};

enum class TRecovery : std::uint8_t { NoJournal, Finished, Incomplete };

// Finishes an update that was interrupted in the folder: before its commit the old version is
// put back from the roll-back copies, after it the new version is completed; our staged copies
// are removed either way and the journal goes. Incomplete when a file could not be put back.
TRecovery FinishInterruptedUpdate(const std::string& rollBackDir);

// Does the same for the client and every application below a "RollBackInfo" folder; returns
// the installation folders that were dealt with.
std::vector<std::string> FinishInterruptedUpdates(const std::string& rollBackRoot);

}  // namespace korvel

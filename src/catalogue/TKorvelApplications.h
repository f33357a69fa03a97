// An ordered list of applications, loaded from a catalogue file or referring to other lists.
#pragma once

#include "catalogue/TKorvelApplication.h"

#include <memory>
#include <string>
#include <vector>

namespace korvel {

class TKorvelApplications {
 public:
  // An owning list frees its entries; a referring list only points at entries of other lists.
  explicit TKorvelApplications(bool AOwnsObject);
  ~TKorvelApplications();
  TKorvelApplications(const TKorvelApplications&) = delete;
  TKorvelApplications& operator=(const TKorvelApplications&) = delete;

  // Replaces the list with the catalogue in fileName. False when the file is missing (list
  // unchanged) or unreadable (file deleted, applications read before the fault kept).
  // Throws std::runtime_error on a referring list.
  bool LoadApplicationsData(const std::string& fileName);

  // The first application whose Name matches under SameTextTrimmed, or null.
  TKorvelApplication* GetApplicationByName(const std::string& name) const;

  // Appends to an owning list (throws std::runtime_error on a referring one).
  void AddItem(std::unique_ptr<TKorvelApplication> application);
  // Appends to a referring list (throws std::runtime_error on an owning one).
  void AddItem(TKorvelApplication* application);
  // Empties the list, freeing the entries when owning.
  void ClearItems();
  // By Name ascending, ignoring case, in the user's locale collation.
  void SortApplications();

  int ApplicationCount() const;
  // The application at index; throws std::out_of_range.
  TKorvelApplication* Items(int index) const;
  // The sum of VersionCount over all applications.
  int TotalVersionsCount() const;
  // The last successful load listed more versions than the list held before it.
  bool NewItemsAvailable() const { return m_newItemsAvailable; }
  bool OwnsObjects() const { return m_ownsObjects; }

 private:
  bool m_ownsObjects;
  bool m_newItemsAvailable = false;
  std::vector<TKorvelApplication*> m_items;
};

}  // namespace korvel

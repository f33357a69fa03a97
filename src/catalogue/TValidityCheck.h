// The validity list of a version: every file it consists of, with digest and size.
#pragma once

#include "catalogue/TApplicationValid.h"
#include "catalogue/TValidityData.h"

#include <memory>
#include <string>
#include <vector>

namespace korvel {

class TValidityCheck {
 public:
  TApplicationValid AppValid;
  // File order. Shared, so that the lists an update sorts the entries into cost a pointer per
  // entry, not a copy: tens of thousands of entries are held once.
  std::vector<std::shared_ptr<TValidityData>> ValidityData;

  // Appends the entries of the file (the list is not emptied first). False when the file is
  // missing or unreadable; the file is left in place.
  bool LoadAppValidityData(const std::string& filePath);

  int Count() const;
  // The entry at index; throws std::out_of_range.
  TValidityData* Items(int index) const;
};

}  // namespace korvel

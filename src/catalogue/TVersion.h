// One version of an application offered by a server.
#pragma once

#include "catalogue/TValidityData.h"

#include <string>

namespace korvel {

class TVersion {
 public:
  std::string Value;           // compared with CompareVersions
  std::string Name;            // display name; the Value when the catalogue gives none
  std::string Release;         // release date as written, not interpreted
  std::string ServerLocation;  // server folder holding the version's files and validity list
  std::string Changes;         // server path of the change log
  TValidityData IconData;
  TValidityData SetupData;
  std::string InstallVersionFrom;  // empty: no restriction
  bool Available = true;
};

}  // namespace korvel

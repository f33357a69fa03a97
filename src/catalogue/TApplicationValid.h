// The application and version a validity list belongs to.
#pragma once

#include <string>

namespace korvel {

class TApplicationValid {
 public:
  std::string AppName;
  std::string Version;

  // Copies both fields.
  void Assign(const TApplicationValid& source);
};

}  // namespace korvel

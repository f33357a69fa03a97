// Where an application's files come from: a server (or folder) and the account for it.
#pragma once

#include <string>

namespace korvel {

class TCredentials {
 public:
  std::string ServerAddress;  // http:// or https:// base address, or a folder path
  std::string UserName;
  std::string Password;       // never logged or shown
  std::string ServerName;     // release-channel name

  // Copies all four fields.
  void CopyFrom(const TCredentials& source);
  // True when all four fields are equal, case-sensitive.
  bool IsSameAs(const TCredentials& other) const;
  // Field by field, as IsSameAs.
  bool operator==(const TCredentials&) const = default;
};

}  // namespace korvel

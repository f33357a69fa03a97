#include "config/TCredentials.h"

namespace korvel {

void TCredentials::CopyFrom(const TCredentials& source) {
  ServerAddress = source.ServerAddress;
  UserName = source.UserName;
  Password = source.Password;
  ServerName = source.ServerName;
}

bool TCredentials::IsSameAs(const TCredentials& other) const {
  return ServerAddress == other.ServerAddress && UserName == other.UserName &&
         Password == other.Password && ServerName == other.ServerName;
}

}  // namespace korvel

#include "config/TCredentials.h"

namespace korvel {

// Through copy assignment and the defaulted comparison, so a field added later is copied and
// compared too.
void TCredentials::CopyFrom(const TCredentials& source) { *this = source; }

bool TCredentials::IsSameAs(const TCredentials& other) const { return *this == other; }

}  // namespace korvel

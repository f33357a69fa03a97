#include "catalogue/TFileCheck.h"

namespace korvel {

// Copy assignment, so that a field added later is copied too.
void TFileCheck::CopyFrom(const TFileCheck& source) { *this = source; }

}  // namespace korvel

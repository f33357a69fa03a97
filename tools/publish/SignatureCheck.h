// The publisher's own check of a served file's signature, as a client that trusts the key
// would make it.
#pragma once

#include <string>

namespace korvel {

// Why the signature file beside path does not vouch for path's bytes under the public key
// ("signature missing", "signature does not match", ...); empty when it does.
std::string SignatureProblem(const std::string& path, const std::string& publicKeyBase64);

}  // namespace korvel

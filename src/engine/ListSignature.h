// The signature check of a validity list that has just been downloaded.
#pragma once

#include <string>

namespace korvel {

class TCredentials;

// Empty when the list at localList may be read: no trusted key is configured (nothing is
// fetched then), or the signature fetched from serverPath + ".sig" on the server of
// credentials is valid over the list's bytes. Otherwise the refusal message naming the server
// and the reason. The fetched signature is removed again. Blocks the calling worker thread for
// the signature's download.
std::string CheckListSignature(const TCredentials& credentials, const std::string& serverPath,
                               const std::string& localList);

}  // namespace korvel

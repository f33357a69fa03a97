// The record the client keeps of every installation it makes, so the window recognises it.
#pragma once

#include <string>

namespace korvel {

class TKorvelApplication;

// Which settings store holds an installation's record.
enum class TRecordStore { User, Machine };

// The store an installation made by this process belongs in: the machine store when the process
// runs as root (the elevated run), since other users then see it too; else the user store.
TRecordStore RecordStoreOfThisProcess();

// Records that application is installed in folder at version, where the window looks for it
// (the folder's program key under the application's registration key), in the store of this
// process. False when the application names no safe program or the store could not be written.
bool RecordInstalledApplication(const TKorvelApplication& application, const std::string& folder,
                                const std::string& version);

// The same, into the given store.
bool RecordInstalledApplication(const TKorvelApplication& application, const std::string& folder,
                                const std::string& version, TRecordStore store);

}  // namespace korvel

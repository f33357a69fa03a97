// Replacing a file that a web server serves in place: the catalogue and the signatures.
#pragma once

#include <string>

namespace korvel {

// Writes content over the file at path (a flushed temporary file renamed over it, readable by
// everyone) so that its modification time falls in a later second than the replaced file's.
// Web servers describe a file by that second (Last-Modified, and the usual ETag made of it and
// the size), so two contents written within one second would otherwise look alike to a client
// asking whether its copy is current. When the clock has not yet left that second, the time is
// stepped forward rather than waited for, and may run a little ahead. (An object store whose
// ETag is a digest of the content needs neither.) False when it could not be written.
bool ReplaceServedFile(const std::string& path, const std::string& content);

}  // namespace korvel

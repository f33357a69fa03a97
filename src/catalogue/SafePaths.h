// Checks on paths and digests that come from servers, before anything touches the disk.
#pragma once

#include <string>

namespace korvel {

class TValidityCheck;

// Relative folder ('\' read as a separator): no ".." component, no root, no drive ("C:").
// May be empty and may end with a separator.
bool IsSafeRelativeFolder(const std::string& installPath);

// Non-empty file name without '/', '\' or NUL, and not "." or "..".
bool IsSafeFileName(const std::string& fileName);

// Exactly 32 hexadecimal digits (either case) after trimming white space.
bool IsWellFormedMD5(const std::string& digest);

// Exactly 64 hexadecimal digits (either case) after trimming white space.
bool IsWellFormedSHA256(const std::string& digest);

// Every entry has a safe InstallPath and ServerPath, a safe FileName, a well-formed MD5 and,
// when it lists one, a well-formed SHA256.
bool AllEntriesSafe(const TValidityCheck& list);

// A version's folder on its server from its catalogue location: '/' appended unless the
// location already ends in '/' or '\' (catalogues written elsewhere leave it off); an empty
// location stays empty, naming the server's own folder.
std::string ServerFolderOf(const std::string& serverLocation);

// The path with every '\' replaced by '/'.
std::string NormaliseSeparators(const std::string& path);
// The same change, made in the string itself.
void NormaliseSeparatorsInPlace(std::string& path);

}  // namespace korvel

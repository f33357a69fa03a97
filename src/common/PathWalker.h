// Enumerates the files and folders below a start folder one entry at a time, depth first,
// without building a list. With the default options a folder's entry comes after everything
// inside it, so a tree can be deleted in one pass.
#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

namespace korvel {

enum TPWOption : std::uint8_t { pwoNonRecursive, pwoFilesFirst, pwoPreserveCase, pwoIgnoreDirs };

// A set of TPWOption values.
class TPWOptions {
 public:
  constexpr TPWOptions() = default;
  constexpr TPWOptions(TPWOption option) : m_bits(Bit(option)) {}
  constexpr TPWOptions(std::initializer_list<TPWOption> options) {
    for (TPWOption option : options) m_bits |= Bit(option);
  }
  constexpr bool Contains(TPWOption option) const { return (m_bits & Bit(option)) != 0; }
  constexpr TPWOptions& Include(TPWOption option) { m_bits |= Bit(option); return *this; }
  constexpr TPWOptions& Exclude(TPWOption option) { m_bits &= ~Bit(option); return *this; }
  constexpr TPWOptions operator|(TPWOptions other) const { return FromBits(m_bits | other.m_bits); }
  constexpr bool operator==(const TPWOptions&) const = default;

 private:
  static constexpr std::uint8_t Bit(TPWOption option) { return static_cast<std::uint8_t>(1u << option); }
  static constexpr TPWOptions FromBits(std::uint8_t bits) { TPWOptions result; result.m_bits = bits; return result; }
  std::uint8_t m_bits = 0;
};

constexpr TPWOptions operator|(TPWOption left, TPWOption right) {
  return TPWOptions(left) | TPWOptions(right);
}

// stFiles: a search for the filter's matches; stSubdirs: a search for folders to descend into.
enum TSearchType : std::uint8_t { stFiles, stSubdirs };

// The entry a walker currently stands on. Texts are lower case unless pwoPreserveCase; paths
// use '/' and folders end with '/'.
class TPWResult {
 public:
  const std::string& Path() const { return m_path; }
  const std::string& RelativePath() const { return m_relativePath; }
  const std::string& FileName() const { return m_fileName; }
  const std::string& Extension() const { return m_extension; }
  const std::string& Name() const { return m_name; }
  const std::string& RelativeName() const { return m_relativeName; }
  TSearchType SearchType() const { return m_searchType; }
  // Bytes; 0 for folders.
  std::int64_t Size() const { return m_size; }
  std::chrono::system_clock::time_point Time() const { return m_time; }
  // The owner may not write it.
  bool IsReadOnly() const { return m_readOnly; }
  // The name starts with ".".
  bool IsHidden() const { return m_hidden; }
  // Neither a regular file, a folder nor a symbolic link (devices, pipes, sockets).
  bool IsSysFile() const { return m_sysFile; }
  // A real folder; a symbolic link to a folder is reported as a file and not descended into.
  bool IsDirectory() const { return m_directory; }
  // A regular file.
  bool IsArchive() const { return m_archive; }

 private:
  friend class TPathWalker;
  std::string m_path, m_relativePath, m_fileName, m_extension, m_name, m_relativeName;
  TSearchType m_searchType = stFiles;
  std::int64_t m_size = 0;
  std::chrono::system_clock::time_point m_time;
  bool m_readOnly = false, m_hidden = false, m_sysFile = false, m_directory = false,
       m_archive = false;
};

class TPathWalker {
 public:
  // All entries below startPath, default options.
  explicit TPathWalker(const std::string& startPath);
  // filter is a shell pattern ("*", "*.xml"; letter case ignored) for the reported entries.
  TPathWalker(const std::string& startPath, TPWOptions options, const std::string& filter = "*");
  ~TPathWalker();
  TPathWalker(const TPathWalker&) = delete;
  TPathWalker& operator=(const TPathWalker&) = delete;

  // Moves to the next reported entry; false when the walk is over (and on every later call).
  // Folders that cannot be read are left out without an error.
  bool Next();
  // The current entry; valid after Next returned true.
  const TPWResult& Current() const { return *FPWResult; }
  // The start folder: trimmed, absolute, ending in '/', lower case unless pwoPreserveCase.
  const std::string& StartPath() const { return FStartPath; }

 private:
  struct TSearchCommand {
    std::string Path;  // as stored on disk, ending in '/'
    TSearchType SearchType = stFiles;
    DIR* SearchRec = nullptr;
    std::string EntryName;
    struct stat EntryStat {};
  };

  void PushDirectory(const std::string& folder);
  bool StartSearch(TSearchCommand& search);
  bool FindNextMatch(TSearchCommand& search);
  void InitializeFromSearch(const TSearchCommand& search);
  void AdvanceTopSearch();
  std::string ApplyCase(const std::string& text) const;

  std::unique_ptr<TPWResult> FPWResult;
  std::string FStartPath;
  std::string FDiskStartPath;  // the start folder as stored, for the searches themselves
  bool FNonRecursive = false, FFilesFirst = false, FPreserveCase = false, FIgnoreDirs = false;
  std::string FFilter = "*";
  bool FFinished = false;
  bool FStarted = false;
  std::vector<std::unique_ptr<TSearchCommand>> FSearchStack;
};

}  // namespace korvel

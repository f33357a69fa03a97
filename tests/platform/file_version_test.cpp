#include "platform/FileVersion.h"

#include "support/TestEnvironment.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace korvel {
namespace {

namespace fs = std::filesystem;
using test::HermeticTest;

// ---- a minimal ELF writer for the package-note cases --------------------------------------

void Put(std::string& out, uint64_t value, unsigned width) {
  // Lowest byte first: the value 0x3e with width 2 becomes 3e 00. Bits beyond the width are
  // dropped, and the width must not exceed 8, since a shift by 64 is undefined.
  for (unsigned i = 0; i < width; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

// Padding counts from the start of the string, so it is right only for a note built in a string of
// its own.
void PadTo4(std::string& out) {
  while (out.size() % 4 != 0) out += '\0';
}

// The sizes include the closing zero byte but not the padding. For owner "FDO" and
// {"version":"1.2"} they are 4 and 18, and the note takes 12 + 4 + 20 = 36 bytes. As the length is
// a multiple of 4, notes can simply be joined.
std::string Note(const std::string& owner, uint32_t type, const std::string& desc) {
  std::string note;
  Put(note, owner.size() + 1, 4);
  Put(note, desc.size() + 1, 4);
  Put(note, type, 4);
  note += owner + '\0';
  PadTo4(note);
  note += desc + '\0';
  PadTo4(note);
  return note;
}

struct ElfOptions {
  bool is64 = true;
  bool withSections = true;  // otherwise the note is found only through the program header
};

// ELF header, one PT_NOTE program header, the notes, and (optionally) a section table with
// ".note.package" and ".shstrtab". Little-endian.
std::string MakeElf(const std::string& notes, ElfOptions options = {}) {
  const bool is64 = options.is64;
  const unsigned word = is64 ? 8 : 4;
  const uint64_t headerSize = is64 ? 64 : 52;
  const uint64_t phSize = is64 ? 56 : 32;
  const uint64_t shSize = is64 ? 64 : 40;
  // This gives 64 + 56 = 120 for 64-bit files and 52 + 32 = 84 for 32-bit ones, so the notes start
  // on a multiple of 4 either way.
  const uint64_t notesAt = headerSize + phSize;
  // The length is given because the names contain zero bytes. The two names start at 1 and 15, the
  // offsets passed to section() below.
  const std::string names = std::string("\0.note.package\0.shstrtab\0", 25);
  const uint64_t namesAt = notesAt + notes.size();
  // Rounds up to a multiple of 8: a 36-byte note in a 64-bit file puts the end of the names at 181
  // and the table at 184.
  const uint64_t shAt = (namesAt + names.size() + 7) / 8 * 8;

  // The literal is split because E is a hex digit and would otherwise be read as part of the
  // escape.
  std::string elf = "\x7f" "ELF";
  elf += static_cast<char>(is64 ? 2 : 1);
  elf += '\x01';
  elf += '\x01';
  // Fills the identification block to its fixed 16 bytes: 4 + 3 + 9.
  elf.append(9, '\0');
  Put(elf, 2, 2);                        // executable
  Put(elf, is64 ? 0x3e : 3, 2);          // machine
  Put(elf, 1, 4);
  Put(elf, 0, word);                     // entry
  Put(elf, headerSize, word);            // program headers
  Put(elf, options.withSections ? shAt : 0, word);
  Put(elf, 0, 4);
  Put(elf, headerSize, 2);
  Put(elf, phSize, 2);
  Put(elf, 1, 2);
  Put(elf, shSize, 2);
  Put(elf, options.withSections ? 3 : 0, 2);
  // Index of the section that holds the names; it must match the order of the section() calls at
  // the end.
  Put(elf, options.withSections ? 2 : 0, 2);

  Put(elf, 4, 4);  // PT_NOTE
  // The flags come second in a 64-bit program header but next to last in a 32-bit one, so the two
  // layouts need separate branches.
  if (is64) {
    Put(elf, 4, 4);
    Put(elf, notesAt, 8);
    Put(elf, notesAt, 8);
    Put(elf, notesAt, 8);
    Put(elf, notes.size(), 8);
    Put(elf, notes.size(), 8);
    Put(elf, 4, 8);
  } else {
    Put(elf, notesAt, 4);
    Put(elf, notesAt, 4);
    Put(elf, notesAt, 4);
    Put(elf, notes.size(), 4);
    Put(elf, notes.size(), 4);
    Put(elf, 4, 4);
    Put(elf, 4, 4);
  }
  elf += notes + names;
  if (!options.withSections) return elf;
  // The file header already points at shAt, so the gap has to be filled exactly up to there.
  elf.resize(shAt, '\0');
  auto section = [&](uint32_t name, uint32_t type, uint64_t offset, uint64_t size, uint64_t align) {
    Put(elf, name, 4);
    Put(elf, type, 4);
    Put(elf, type == 7 ? 2 : 0, word);  // flags
    Put(elf, 0, word);                  // address
    Put(elf, offset, word);
    Put(elf, size, word);
    Put(elf, 0, 4);
    Put(elf, 0, 4);
    Put(elf, align, word);
    Put(elf, 0, word);
  };
  // ELF reserves entry 0 as an empty section. Together with the two below it makes up the count of
  // 3 in the header.
  section(0, 0, 0, 0, 0);
  section(1, 7, notesAt, notes.size(), 4);
  section(15, 3, namesAt, names.size(), 1);
  return elf;
}

std::string PackageNote(const std::string& json) { return Note("FDO", 0xcafe1a7e, json); }

class FileVersionTest : public HermeticTest {
 protected:
  // Loops pass the same name again and rely on the earlier file being replaced.
  std::string Write(const std::string& name, const std::string& bytes) {
    fs::path path = Root() / name;
    test::WriteTextFile(path, bytes);
    return path.string();
  }
};

TEST_F(FileVersionTest, PeFilesReportTheFixedFileVersionNotTheProductVersion) {
  EXPECT_EQ(GetFileVersionString(test::TestDataPath("platform/version_pe64.exe")), "10.20.3000.65535");
  EXPECT_EQ(GetFileVersionString(test::TestDataPath("platform/version_pe32.exe")), "1.2.3.4");
}

TEST_F(FileVersionTest, FilesWithoutAVersionGiveTheNoVersionMarker) {
  const std::string cases[] = {
      test::TestDataPath("platform/no_resource_pe64.exe"),
      Write("readme.txt", "MZ is how this text starts, but it is no program.\n"),
      Write("empty.exe", ""),
      Write("tiny.exe", "MZ"),
      (Root() / "missing.exe").string(),
      Root().string(),  // a folder
  };
  for (const std::string& path : cases) EXPECT_EQ(GetFileVersionString(path), "0.0.0.0") << path;
}

TEST_F(FileVersionTest, AFifoDoesNotBlock) {
  const std::string path = (Root() / "pipe.exe").string();
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  // Opening a FIFO for reading normally waits for a writer, and there is none here, so a
  // regression would hang the test rather than fail it.
  EXPECT_EQ(GetFileVersionString(path), "0.0.0.0");
}

TEST_F(FileVersionTest, EveryTruncationOfAPeFileIsHandled) {
  const std::string whole = test::ReadTextFile(test::TestDataPath("platform/version_pe64.exe"));
  ASSERT_EQ(whole.size(), 2048u);
  // The fixed version information ends 0x58 + 92 bytes into the resource section at 0x400.
  const size_t needed = 0x400 + 0x58 + 92;
  const std::string path = Write("cut.exe", whole);
  // Runs from 2047 down to 0, so each round only shortens the file. With needed at 1024 + 88 + 92
  // = 1204, lengths from 1204 up still report the version.
  for (size_t length = whole.size(); length-- > 0;) {
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(length)), 0);
    EXPECT_EQ(GetFileVersionString(path), length < needed ? "0.0.0.0" : "10.20.3000.65535") << length;
  }
}

TEST_F(FileVersionTest, HostileOffsetsInAPeFileAreRefused) {
  const std::string whole = test::ReadTextFile(test::TestDataPath("platform/version_pe64.exe"));
  struct Patch {
    const char* what;
    size_t at;
    std::string bytes;
  };
  // The offsets fit this one file, with its PE header at 0x40 and its resources at 0x400. At 0x414
  // the high bit marks a subdirectory: 0x80000000 leads to offset 0, the root itself, while 0x18
  // without that bit is a leaf.
  const Patch patches[] = {
      {"PE header beyond the end", 0x3c, std::string("\xff\xff\xff\x7f", 4)},
      {"too many sections", 0x46, std::string("\xff\xff", 2)},
      {"resource directory outside every section", 0x40 + 24 + 112 + 16, std::string("\x00\x00\x00\x70", 4)},
      {"type entry points back at the root", 0x414, std::string("\x00\x00\x00\x80", 4)},
      {"type entry is a leaf", 0x414, std::string("\x18\x00\x00\x00", 4)},
      {"huge entry count", 0x40c, std::string("\xff\xff\xff\xff", 4)},
      {"data outside every section", 0x448, std::string("\x00\x00\x00\x70", 4)},
      {"data too small for the fixed information", 0x44c, std::string("\x10\x00\x00\x00", 4)},
      {"wrong signature", 0x480, std::string("\x00\x00\x00\x00", 4)},
      {"wrong key", 0x45e, std::string("W\0", 2)},
  };
  for (const Patch& patch : patches) {
    std::string bytes = whole;
    // Each patch replaces as many bytes as it brings, so nothing behind it moves.
    bytes.replace(patch.at, patch.bytes.size(), patch.bytes);
    EXPECT_EQ(GetFileVersionString(Write("patched.exe", bytes)), "0.0.0.0") << patch.what;
  }
}

TEST_F(FileVersionTest, ElfFilesReportTheVersionOfTheirPackageNote) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string expected;
  };
  // Its description takes 21 bytes padded to 24. A reader that skips only 21 would miss the start
  // of the package note behind it.
  const std::string gnuNote = Note("GNU", 3, std::string(20, 'x'));
  const Case cases[] = {
      {"our own programs", MakeElf(PackageNote(R"({"type":"korvel","name":"KorvelUpdater","version":"0.1.0.0"})")),
       "0.1.0.0"},
      {"short versions are padded", MakeElf(PackageNote(R"({"version": "3.4"})")), "3.4.0.0"},
      {"leading zeros are dropped", MakeElf(PackageNote(R"({"version":"2016.01.007"})")), "2016.1.7.0"},
      {"the note after another note", MakeElf(gnuNote + PackageNote(R"({"version":"5.6.7.8"})")), "5.6.7.8"},
      {"32-bit file", MakeElf(PackageNote(R"({"version":"1.2.3"})"), {.is64 = false}), "1.2.3.0"},
      {"no section table", MakeElf(PackageNote(R"({"version":"7.1.0.2"})"), {.withSections = false}), "7.1.0.2"},
      {"only the top-level member counts",
       MakeElf(PackageNote(R"({"deps":{"version":"9.9"},"list":["version"],"version":"1.0"})")), "1.0.0.0"},
      {"text versions are not comparable", MakeElf(PackageNote(R"({"version":"1.2.3-beta"})")), "0.0.0.0"},
      {"five parts", MakeElf(PackageNote(R"({"version":"1.2.3.4.5"})")), "0.0.0.0"},
      {"a part beyond 32 bits", MakeElf(PackageNote(R"({"version":"1.99999999999"})")), "0.0.0.0"},
      {"a number is not a string", MakeElf(PackageNote(R"({"version":2})")), "0.0.0.0"},
      {"broken JSON", MakeElf(PackageNote(R"({"version":"1.2")")), "0.0.0.0"},
      {"another owner", MakeElf(Note("XYZ", 0xcafe1a7e, R"({"version":"1.2"})")), "0.0.0.0"},
      {"no note at all", MakeElf(gnuNote), "0.0.0.0"},
  };
  for (const Case& c : cases) EXPECT_EQ(GetFileVersionString(Write("program", c.bytes)), c.expected) << c.what;
}

TEST_F(FileVersionTest, EveryTruncationOfAnElfFileIsHandled) {
  const std::string whole = MakeElf(PackageNote(R"({"version":"4.3.2.1"})"));
  ASSERT_EQ(GetFileVersionString(Write("whole", whole)), "4.3.2.1");
  const std::string path = Write("cut", whole);
  for (size_t length = whole.size(); length-- > 0;) {
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(length)), 0);
    const std::string result = GetFileVersionString(path);
    // Both results are allowed because a cut can remove the section table at the end and still
    // leave the program header and the notes whole.
    EXPECT_TRUE(result == "0.0.0.0" || result == "4.3.2.1") << length << ": " << result;
  }
  // Without the notes themselves there is nothing to report.
  EXPECT_EQ(GetFileVersionString(Write("cut", whole.substr(0, 64 + 56 + 20))), "0.0.0.0");
}

TEST_F(FileVersionTest, ANoteClaimingMoreThanItsAreaIsRefused) {
  std::string note = PackageNote(R"({"version":"1.2"})");
  // Byte 4 is the low byte of the description size, so 18 becomes 127 in a note of 36 bytes. The
  // claimed range, 136 to 263, still lies inside the 376-byte file, so a check against the file
  // size alone would not catch it.
  note[4] = '\x7f';  // description size far beyond the note area
  EXPECT_EQ(GetFileVersionString(Write("program", MakeElf(note))), "0.0.0.0");
}

}  // namespace
}  // namespace korvel

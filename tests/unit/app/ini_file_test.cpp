/*
 * Tests IniFile, which reads and writes a sectioned key=value file: typed reads with defaults,
 * names matched without regard to case, writes that keep the lines they do not change, section
 * erasure, and batches that reach the file only when they end. Each test builds its file in a
 * fresh TempDir with WriteFileBytes, opens an IniFile on that path, and checks both the values
 * read back and the exact bytes on disk. The last two tests fork child processes. One checks that
 * two writers keep every key. The other checks that a writer killed mid-write leaves a readable
 * file, and that RemoveAbandonedTemporaries clears what it left behind.
 */
#include "app/core/ini_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "app/core/atomic_file.h"
#include "tests/support/temp_dir.h"

namespace mobrelle {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// One hand-written value and what each typed read must return for it; asInteger and asBool fall
// back to their defaults when the text is not a valid integer, and asBool is true exactly where
// the value reads as a nonzero integer.
struct ReadCase {
  const char* value;  // as written by hand after "Key="
  int32_t asInteger;  // with default 7
  bool asBool;        // with default false
  // What ReadString returns: blanks around the value and one pair of enclosing double quotes are
  // dropped, as the "  42  " and quoted cases show.
  const char* asText;
};

// Parameterised over ReadCase, so each value runs through all three readers against the same file.
class IniReadTest : public ::testing::TestWithParam<ReadCase> {};

// Writes the value under [Mobrelle] with CRLF line ends, then reads it three ways with the
// defaults that ReadCase's fields assume.
TEST_P(IniReadTest, HandWrittenValue) {
  TempDir dir;
  const ReadCase& c = GetParam();
  WriteFileBytes(dir.File("Mobrelle.ini"), std::string("[Mobrelle]\r\nKey=") + c.value + "\r\n");
  IniFile ini(dir.File("Mobrelle.ini"));
  EXPECT_EQ(ini.ReadInteger("Mobrelle", "Key", 7), c.asInteger);
  EXPECT_EQ(ini.ReadBool("Mobrelle", "Key", false), c.asBool);
  EXPECT_EQ(ini.ReadString("Mobrelle", "Key", "def"), c.asText);
}

// Hexadecimal needs a 0x or 0X prefix and one to eight digits: 0x80000005 keeps its 32 bits and
// reads as -2147483643, while 0x123456789 has nine digits and falls back to 7. Decimal is
// range-checked: 2147483648 is one past INT32_MAX and falls back, while -2147483648 is exactly
// INT32_MIN and is read. Trailing text such as 12abc makes the whole value invalid.
INSTANTIATE_TEST_SUITE_P(
    Values, IniReadTest,
    ::testing::Values(ReadCase{"300", 300, true, "300"}, ReadCase{"0x12C", 300, true, "0x12C"},
                      ReadCase{"0X12c", 300, true, "0X12c"},
                      ReadCase{"0x80000005", -2147483643, true, "0x80000005"},
                      ReadCase{"-2147483643", -2147483643, true, "-2147483643"},
                      ReadCase{"0x", 7, false, "0x"},  // too short for hexadecimal, not decimal either
                      ReadCase{"0x1G", 7, false, "0x1G"}, ReadCase{"0x123456789", 7, false, "0x123456789"},
                      ReadCase{"2", 2, true, "2"}, ReadCase{"0", 0, false, "0"},
                      ReadCase{"abc", 7, false, "abc"}, ReadCase{"12abc", 7, false, "12abc"},
                      ReadCase{"", 7, false, ""}, ReadCase{"  42  ", 42, true, "42"},
                      ReadCase{"2147483648", 7, false, "2147483648"}, ReadCase{"-2147483648", INT32_MIN, true, "-2147483648"},
                      ReadCase{"\"quoted text\"", 7, false, "quoted text"}, ReadCase{"a=b", 7, false, "a=b"}));

// Reading from a missing file returns the caller's default, and erasing a section that is not
// there does nothing; no call here creates the file.
TEST(IniFile, MissingFileAndKeysGiveDefaultsAndCreateNothing) {
  TempDir dir;
  IniFile ini(dir.File("Mobrelle.ini"));
  EXPECT_EQ(ini.ReadString("Mobrelle", "Version", "none"), "none");
  EXPECT_EQ(ini.ReadInteger("Mobrelle", "Top", 10), 10);
  EXPECT_TRUE(ini.ReadBool("Mobrelle", "Son", true));
  EXPECT_TRUE(ini.ReadSections().empty());
  EXPECT_FALSE(ini.SectionExists("Mobrelle"));
  ini.EraseSection("Maison");
  EXPECT_FALSE(std::filesystem::exists(dir.File("Mobrelle.ini")));
}

// Lookups ignore case, but the file keeps the spelling of the first write: MAISON and maison
// update the existing Maison section, and INTERVALLE updates intervalle in place instead of adding
// a line.
TEST(IniFile, NamesIgnoreCaseAndSectionsKeepFirstWrittenOrder) {
  TempDir dir;
  IniFile ini(dir.File("Mobrelle.ini"));
  ini.WriteString("Maison", "Pop3ID", "alice");
  ini.WriteString("Bureau", "Pop3ID", "bob");
  ini.WriteInteger("MAISON", "intervalle", 60);
  ini.WriteString("Mobrelle", "Version", "x");
  ini.WriteInteger("maison", "INTERVALLE", 120);
  // Sections come back in the order they first appeared, not sorted.
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Maison", "Bureau", "Mobrelle"}));
  EXPECT_EQ(ini.ReadSection("maison"), (std::vector<std::string>{"Pop3ID", "intervalle"}));
  EXPECT_EQ(ini.ReadInteger("Maison", "Intervalle", 0), 120);
  EXPECT_TRUE(ini.SectionExists("BUREAU"));
  // The second integer write replaced 60 with 120 on the same line, and every line ends in CRLF.
  EXPECT_EQ(ReadFileBytes(dir.File("Mobrelle.ini")),
            "[Maison]\r\nPop3ID=alice\r\nintervalle=120\r\n[Bureau]\r\nPop3ID=bob\r\n[Mobrelle]\r\nVersion=x\r\n");
}

// Lines before any header, lines without '=' and comment lines are skipped; LF-only line ends are
// accepted, and blanks around the key and the value are trimmed.
TEST(IniFile, ReadsLfFilesGarbageAndDuplicatesTolerantly) {
  TempDir dir;
  WriteFileBytes(dir.File("Mobrelle.ini"),
                 "orphan=1\nnot a key line\n[Maison]\n; comment\nPop3ID = alice \n\n[maison]\nPop3ID=second\n"
                 "Extra=1\n[Bureau]\n");
  IniFile ini(dir.File("Mobrelle.ini"));
  // The repeated [maison] header is not listed again, and the empty [Bureau] still counts as a
  // section.
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Maison", "Bureau"}));
  EXPECT_EQ(ini.ReadString("Maison", "Pop3ID", ""), "alice");  // the first section wins
  // Extra exists only in the second copy of the section, so it is not found: lookups use the first
  // matching section.
  EXPECT_EQ(ini.ReadString("Maison", "Extra", "none"), "none");
  // A key above the first header cannot be reached through any section name.
  EXPECT_EQ(ini.ReadString("", "orphan", "none"), "none");
  EXPECT_TRUE(ini.ReadSection("Bureau").empty());
}

// A new key goes after the last key of its section, before the blank line that ends it; the
// comment, the blank line and the other section stay byte for byte.
TEST(IniFile, WriteKeepsTheRestOfTheFileAndAppendsNewKeysInsideTheirSection) {
  TempDir dir;
  WriteFileBytes(dir.File("Mobrelle.ini"), "; mine\r\n[Maison]\r\nPop3ID=alice\r\n\r\n[Bureau]\r\nPop3ID=bob\r\n");
  IniFile ini(dir.File("Mobrelle.ini"));
  ini.WriteString("Maison", "Pop3Mail", "pop.example.test");
  EXPECT_EQ(ReadFileBytes(dir.File("Mobrelle.ini")),
            "; mine\r\n[Maison]\r\nPop3ID=alice\r\nPop3Mail=pop.example.test\r\n\r\n[Bureau]\r\nPop3ID=bob\r\n");
}

// Stored texts are cut to 2047 characters, and CR and LF in a value become spaces, so the value
// stays on one line and cannot open a new section.
TEST(IniFile, TextsAreCutAt2047AndLineBreaksCannotForgeKeys) {
  TempDir dir;
  IniFile ini(dir.File("Mobrelle.ini"));
  ini.WriteString("Mobrelle", "Long", std::string(3000, 'x'));
  EXPECT_EQ(ini.ReadString("Mobrelle", "Long", "").size(), 2047u);
  ini.WriteString("Maison", "Pop3ID", "evil\r\n[Mobrelle]\r\nProtege=");
  // Each of the two CRLF pairs became two spaces, so the written header text is part of the value.
  EXPECT_EQ(ini.ReadString("Maison", "Pop3ID", ""), "evil  [Mobrelle]  Protege=");
  // Only the two sections really written exist; Mobrelle is listed first because Long was written
  // before Pop3ID.
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Mobrelle", "Maison"}));
}

// Erasing removes every copy of the section whose name matches without regard to case, together
// with its keys.
TEST(IniFile, EraseSectionRemovesEveryCopy) {
  TempDir dir;
  WriteFileBytes(dir.File("Mobrelle.ini"), "[A]\r\nx=1\r\n[B]\r\ny=2\r\n[a]\r\nz=3\r\n");
  IniFile ini(dir.File("Mobrelle.ini"));
  ini.EraseSection("a");
  EXPECT_EQ(ReadFileBytes(dir.File("Mobrelle.ini")), "[B]\r\ny=2\r\n");
}

// Writes create the file readable and writable by its owner only, and WriteBool stores true as 1.
// A write into a folder that does not exist throws IniWriteError, whose message ends with the
// path.
TEST(IniFile, FileIsPrivateAndWriteFailureIsReported) {
  TempDir dir;
  IniFile ini(dir.File("Mobrelle.ini"));
  ini.WriteBool("Mobrelle", "Son", true);
  struct stat st {};
  ASSERT_EQ(::stat(dir.File("Mobrelle.ini").c_str(), &st), 0);
  // Masking with 0777 keeps only the permission bits and drops the file-type bits of st_mode.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(ini.ReadString("Mobrelle", "Son", ""), "1");

  // The missing folders are not created, so this write has to fail.
  IniFile nowhere(dir.File("missing/folder/Mobrelle.ini"));
  try {
    nowhere.WriteString("Mobrelle", "Version", "x");
    FAIL() << "no error";
  } catch (const IniWriteError& e) {
    EXPECT_EQ(std::string(e.what()), "Impossible d'\xE9" "crire dans " + dir.File("missing/folder/Mobrelle.ini"));
  }
}

// Changes made inside Batch are seen by reads through the same IniFile, but they reach the file
// only once the callback returns. If the callback throws, the file is left as it was, the changes
// are dropped, and the exception reaches the caller.
TEST(IniFile, BatchWritesOnceAndNothingWhenItFails) {
  TempDir dir;
  const std::string path = dir.File("Mobrelle.ini");
  WriteFileBytes(path, "[A]\r\nx=1\r\n");
  IniFile ini(path);
  ini.Batch([&] {
    ini.EraseSection("A");
    ini.WriteString("B", "y", "2");
    EXPECT_EQ(ini.ReadString("B", "y", ""), "2");  // the batch sees its own changes
    EXPECT_EQ(ReadFileBytes(path), "[A]\r\nx=1\r\n");  // the file does not, yet
  });
  EXPECT_EQ(ReadFileBytes(path), "[B]\r\ny=2\r\n");
  EXPECT_THROW(ini.Batch([&] {
    ini.WriteString("C", "z", "3");
    throw std::runtime_error("stop");
  }),
               std::runtime_error);
  EXPECT_EQ(ReadFileBytes(path), "[B]\r\ny=2\r\n");
  // The dropped change is gone from the object too, not only from the file.
  EXPECT_FALSE(ini.SectionExists("C"));
}

// EncodeMultiLine turns each CRLF into two 0xB6 bytes, and DecodeMultiLine turns each such pair
// back. A single 0xB6 is left as it is, and a bare LF survives the round trip unchanged.
TEST(IniFile, MultiLineTextsUsePilcrowPairs) {
  EXPECT_EQ(EncodeMultiLine("a\r\nb\r\n"), "a\xB6\xB6" "b\xB6\xB6");
  EXPECT_EQ(DecodeMultiLine("a\xB6\xB6" "b\xB6"), "a\r\nb\xB6");
  EXPECT_EQ(DecodeMultiLine(EncodeMultiLine("x\ny\r\nz")), "x\ny\r\nz");
}

// Two processes writing different keys of the same file at the same time lose nothing.
TEST(IniFile, ConcurrentWritersFromTwoProcessesKeepEveryKey) {
  TempDir dir;
  const std::string path = dir.File("Mobrelle.ini");
  constexpr int kKeys = 60;
  // After fork, the child and the parent each write 60 keys to the same path under their own
  // section, with one WriteInteger call per key.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    IniFile ini(path);
    for (int i = 0; i < kKeys; ++i) ini.WriteInteger("Child", "K" + std::to_string(i), i);
    ::_exit(0);
  }
  IniFile ini(path);
  for (int i = 0; i < kKeys; ++i) ini.WriteInteger("Parent", "K" + std::to_string(i), i);
  int status = 0;
  // Waiting for the child before reading makes all its writes finished. The parent's own IniFile
  // must therefore see keys that another process wrote.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  for (int i = 0; i < kKeys; ++i) {
    EXPECT_EQ(ini.ReadInteger("Child", "K" + std::to_string(i), -1), i);
    EXPECT_EQ(ini.ReadInteger("Parent", "K" + std::to_string(i), -1), i);
  }
}

// A writer killed at any moment leaves either the old or the new file, never half of one, and the
// next start removes the temporary it may have left.
TEST(IniFile, KillDuringWritesNeverLeavesABrokenFile) {
  TempDir dir;
  const std::string path = dir.File("Mobrelle.ini");
  // Fifty 40-character values, written in one batch, form the base content that every round checks
  // after the kill.
  IniFile base(path);
  base.Batch([&] {
    for (int i = 0; i < 50; ++i) base.WriteString("Base", "K" + std::to_string(i), std::string(40, 'a' + i % 26));
  });
  // A fixed seed gives the same kill moments on every run.
  std::mt19937 random(2047);
  std::uniform_int_distribution<int> moment(0, 8000);  // microseconds
  for (int round = 0; round < 50; ++round) {
    // The counter as it stood before this round's child started; whatever the child managed, the
    // counter may only have grown from it.
    const int32_t before = IniFile(path).ReadInteger("Busy", "Counter", 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      IniFile ini(path);
      // Each call rewrites the Busy counter, and SIGKILL can land anywhere in this loop.
      for (int i = 1; i < 100000; ++i) ini.WriteInteger("Busy", "Counter", before + i);
      ::_exit(0);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // A fresh IniFile reads the file as the killed child left it: every base value must be intact,
    // and the counter must be no lower than before.
    IniFile ini(path);
    for (int i = 0; i < 50; ++i)
      ASSERT_EQ(ini.ReadString("Base", "K" + std::to_string(i), ""), std::string(40, 'a' + i % 26)) << round;
    ASSERT_GE(ini.ReadInteger("Busy", "Counter", 0), before) << round;
  }
  // After cleanup, only Mobrelle.ini may remain in the folder.
  RemoveAbandonedTemporaries(dir.Path());
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path())) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"Mobrelle.ini"});
}

}  // namespace
}  // namespace mobrelle

/*
 * Tests how the filter list files are parsed, corrected, saved and backed up. ParseFilterFile
 * turns file text into entries and sets Modified when a rejecting entry needs its codes corrected.
 * LoadLists reads every list through the paths ListFiles gives. SaveLists writes the modified
 * lists back with CRLF lines and mode 0600, shifts numbered copies in the sauv folder, and deletes
 * the file of an emptied list. A fork-and-kill test checks that an interrupted save leaves each
 * file either old or new, and that RemoveAbandonedTemporaries clears what it left behind; the
 * shipped default lists are checked last.
 */
#include "filters/lists/list_files.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace mobrelle {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// Pins the history clock to one fixed moment so that every save gives the same result on each run.
class FixedClock : public HistoryClock {
 public:
  LocalDateTime Now() const override { return {2026, 12, 10, 12, 0, 0}; }
};

// One filter-file line and what parsing it must give: the text, the three code fields, whether the
// entry accepts, and whether the list gets flagged as corrected.
struct LoadCase {
  const char* line;
  const char* text;
  const char* avant;
  const char* pendant;
  const char* effectues;
  bool accepted;
  bool corrected;
};

// Accepting entries keep even odd codes, and old codes such as D become d without flagging the
// list. Rejecting entries have invalid codes replaced and set Modified: for example, "x,D,N ,,R"
// becomes Avant "g". A bare "casino" gets the default codes, and an unknown final letter such as Q
// counts as rejecting. Extra columns and a trailing newline cause no correction.
TEST(FilterLineLoading, CorrectsInvalidCodesOfRejectingEntriesOnly) {
  const LoadCase cases[] = {
      {"casino", "casino", "g", "N ", "", false, true},
      {"\xB6" "casino,d,oa,12,R", "\xB6" "casino", "d", "oa", "12", false, false},
      {"\xB6" "facture, , ,,A", "\xB6" "facture", " ", " ", "", true, false},
      {"x,zz,qq,abc,A", "x", "zz", "qq", "abc", true, false},  // accepting: kept as is
      {"x,D,N ,,A", "x", "d", "N ", "", true, false},          // old codes of accepting entries
      {"x,m,N ,,A", "x", "g", "N ", "", true, false},
      {"x,D,N ,,R", "x", "g", "N ", "", false, true},
      {"x,m,N ,,R", "x", "g", "N ", "", false, true},
      {"x,r,N ,,R", "x", "g", "N ", "", false, true},
      {"x,R,N,,R", "x", "R", "N ", "", false, true},
      {"x,R,Nx,,R", "x", "R", "N ", "", false, true},
      {"x,R,s,,R", "x", "R", "s", "", false, false},
      {"x,R,N , 12,R", "x", "R", "N ", "", false, true},
      {"x,R,N ,-3,R", "x", "R", "N ", "-3", false, false},
      {"x,R,N ,99999999999,R", "x", "R", "N ", "", false, true},
      {"x,R,N ,,Q", "x", "R", "N ", "", false, true},
      {"x,R,N ,,R,extra,more", "x", "R", "N ", "", false, false},
      {"x,g,N ,,R\n", "x", "g", "N ", "", false, false},
  };
  // A fresh list per case, so Modified reflects that one line only.
  for (const auto& c : cases) {
    FilterList list;
    ParseFilterFile(c.line, false, list);
    ASSERT_EQ(list.Entries.size(), 1u) << c.line;
    const auto& e = list.Entries[0];
    EXPECT_EQ(e.Text, c.text) << c.line;
    EXPECT_EQ(e.Avant, c.avant) << c.line;
    EXPECT_EQ(e.Pendant, c.pendant) << c.line;
    EXPECT_EQ(e.Effectues, c.effectues) << c.line;
    EXPECT_EQ(e.Accepted, c.accepted) << c.line;
    EXPECT_EQ(list.Modified, c.corrected) << c.line;
  }
}

// Passing true reads the extra field column: "X" is replaced by "A" and flags the list, while "C"
// is kept.
TEST(FilterLineLoading, RecipientSelectorAndLongLines) {
  FilterList list;
  ParseFilterFile("a,X,R,N ,,R\r\nb,C,d,N ,,R\r\n", true, list);
  ASSERT_EQ(list.Entries.size(), 2u);
  EXPECT_EQ(list.Entries[0].Field, "A");
  EXPECT_EQ(list.Entries[1].Field, "C");
  EXPECT_TRUE(list.Modified);

  // A line longer than the reader's buffer comes back as several entries.
  FilterList longList;
  // Of the 1500 bytes of text, the first entry keeps 1021; the rest ends up in a second entry.
  ParseFilterFile(std::string(1500, 'z') + ",g,N ,,R\r\n", false, longList);
  ASSERT_EQ(longList.Entries.size(), 2u);
  EXPECT_EQ(longList.Entries[0].Text.size(), 1021u);
}

// Blank lines are skipped in both files. The bare "casino" line gets default codes and flags the
// address list. The history line that does not start with a date is dropped without flagging. The
// missing subject file leaves that list empty.
TEST(ListFilesLoading, BlankAndLetterLinesAreSkippedAndAnEmptyListStaysEmpty) {
  TempDir dir;
  ListFiles files{dir.Path()};
  WriteFileBytes(files.PathOf(ListIndex::Adr), "\r\ncasino\r\n\nok,g,N ,,R\n");
  WriteFileBytes(files.PathOf(ListIndex::Hist),
                 "10/12/2026 10:00:00,a,b,c,d,Boite\r\nhand note,x\r\n\r\n09/12/2026 10:00:00,e\r\n");
  FilterLists lists;
  std::vector<std::string> log;
  // The callback gathers progress text, which here is the loading message followed by an empty
  // string.
  LoadLists(files, lists, [&](const std::string& t) { log.push_back(t); });
  ASSERT_EQ(lists.ListeAdr.Entries.size(), 2u);
  EXPECT_TRUE(lists.ListeAdr.Modified);
  ASSERT_EQ(lists.ListeHist.Entries.size(), 2u);
  EXPECT_EQ(lists.ListeHist.Entries[0].Mailbox, "Boite");
  EXPECT_EQ(lists.ListeHist.Entries[1].Sender, "e");
  EXPECT_FALSE(lists.ListeHist.Modified);
  EXPECT_TRUE(lists.ListeSuj.Entries.empty());
  EXPECT_EQ(log, (std::vector<std::string>{kLoadingListsText, ""}));

  // The corrected line is written back whole.
  ASSERT_TRUE(SaveLists(files, lists, 5, FixedClock()).Ok);
  EXPECT_EQ(ReadFileBytes(files.PathOf(ListIndex::Adr)), "casino,g,N ,,R\r\nok,g,N ,,R\r\n");
  EXPECT_FALSE(lists.ListeAdr.Modified);
  // Only the owner's read and write bits may be set on the saved file.
  struct stat st {};
  ASSERT_EQ(::stat(files.PathOf(ListIndex::Adr).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// An emptied list marked modified loses its file instead of getting an empty one. History entries
// are written newest first whatever their order in memory.
TEST(ListFilesSaving, EmptyModifiedListRemovesItsFileAndHistoryIsSortedNewestFirst) {
  TempDir dir;
  ListFiles files{dir.Path()};
  WriteFileBytes(files.PathOf(ListIndex::Suj), "x,g,N ,,R\r\n");
  FilterLists lists;
  lists.ListeSuj.Modified = true;
  // History fields in order: date and time, sender, subject, two more fields, and the mailbox
  // last.
  lists.ListeHist.Entries = {{"01/12/2026 10:00:00", "old", "", "", "", "B"},
                             {"09/12/2026 10:00:00", "new", "a,b", "", "", "B"}};
  lists.ListeHist.Modified = true;
  ASSERT_TRUE(SaveLists(files, lists, 5, FixedClock()).Ok);
  EXPECT_FALSE(std::filesystem::exists(files.PathOf(ListIndex::Suj)));
  // A comma in a field would shift the columns when read back.
  EXPECT_EQ(ReadFileBytes(files.PathOf(ListIndex::Hist)),
            "09/12/2026 10:00:00,new,a b,,,B\r\n01/12/2026 10:00:00,old,,,,B\r\n");
}

// After six saves with a limit of five, the live file holds v6. The unnumbered copy in sauv holds
// v5, the state just before the last save. Copies 1 to 5 hold v4 down to v0, and no sixth copy
// appears.
TEST(ListFilesSaving, SixSavesKeepTheFileAndFiveNumberedBackups) {
  TempDir dir;
  ListFiles files{dir.Path()};
  const std::string path = files.PathOf(ListIndex::Adr);
  WriteFileBytes(path, "v0,g,N ,,R\r\n");
  FilterLists lists;
  for (int i = 1; i <= 6; ++i) {
    lists.ListeAdr.Entries = {{"v" + std::to_string(i), "", "g", "N ", "", false}};
    lists.ListeAdr.Modified = true;
    ASSERT_TRUE(SaveLists(files, lists, 5, FixedClock()).Ok);
  }
  // Backups sit in a sauv subfolder under the same file name, and the numbered copies append a
  // digit to it.
  const std::string b = dir.Path() + "/sauv/Mobrelle.rej";
  EXPECT_EQ(ReadFileBytes(b), "v5,g,N ,,R\r\n");
  for (int k = 1; k <= 5; ++k)
    EXPECT_EQ(ReadFileBytes(b + std::to_string(k)), "v" + std::to_string(5 - k) + ",g,N ,,R\r\n") << k;
  EXPECT_FALSE(std::filesystem::exists(b + "6"));
  EXPECT_EQ(ReadFileBytes(path), "v6,g,N ,,R\r\n");
}

// With a limit of one, three rotations leave the unnumbered copy at the latest version v2, while
// copy 1 still holds v0 from the first rotation.
TEST(ListFilesSaving, WithOneBackupTheFirstNumberedCopyIsNeverReplaced) {
  TempDir dir;
  const std::string file = dir.File("Mobrelle.rej");
  std::filesystem::create_directory(dir.File("sauv"));
  for (int i = 0; i < 3; ++i) {
    WriteFileBytes(file, "v" + std::to_string(i));
    RotateBackups(dir.Path(), file, 1);
  }
  EXPECT_EQ(ReadFileBytes(dir.File("sauv/Mobrelle.rej")), "v2");
  EXPECT_EQ(ReadFileBytes(dir.File("sauv/Mobrelle.rej1")), "v0");
}

// A plain file stands where the list folder should be, so writing fails. The result reports one
// failed file and names it in ErrorText, which is also the last logged line. Modified stays set,
// so the list still counts as unsaved.
TEST(ListFilesSaving, AFileThatCannotBeWrittenKeepsItsModifiedFlagAndIsReported) {
  TempDir dir;
  WriteFileBytes(dir.File("notafolder"), "x");
  ListFiles files{dir.File("notafolder")};
  FilterLists lists;
  lists.ListeAdr.Entries = {{"casino", "", "g", "N ", "", false}};
  lists.ListeAdr.Modified = true;
  std::vector<std::string> log;
  const auto result = SaveLists(files, lists, 5, FixedClock(), [&](const std::string& t) { log.push_back(t); });
  EXPECT_FALSE(result.Ok);
  EXPECT_TRUE(lists.ListeAdr.Modified);
  ASSERT_EQ(result.FailedFiles.size(), 1u);
  EXPECT_NE(result.ErrorText.find("Mobrelle.rej"), std::string::npos);
  EXPECT_EQ(log.back(), result.ErrorText);
}

// Lists whose every entry carries `version`, all marked modified.
FilterLists ListsOfVersion(int version) {
  // Two hundred entries per list, each tagged with the version, so every round's files differ from
  // the last. The history times fall one minute per entry from 23:59 (i = 60 gives 22:59), so
  // saving does not reorder them.
  FilterLists lists;
  const std::string v = "v" + std::to_string(version) + "-";
  for (int i = 0; i < 200; ++i) {
    const std::string n = v + std::to_string(i);
    lists.ListeAdr.Entries.push_back({"\xB6" + n, "", "d", "oa", std::to_string(i), false});
    lists.ListeSuj.Entries.push_back({n, "", "g", "N ", "", false});
    lists.ListeDest.Entries.push_back({n + "@example.fr", "L", "R", "N ", "", false});
    const LocalDateTime when{2026, 12, 9, 23 - i / 60, 59 - i % 60, 0};  // newest first already
    lists.ListeHist.Entries.push_back(
        {FormatHistoryDateTime(when), n + "@example.fr", "Sujet " + n, "a@b.fr", "", "Maison"});
  }
  lists.ListeAdr.Modified = lists.ListeSuj.Modified = lists.ListeDest.Modified = lists.ListeHist.Modified = true;
  return lists;
}

// Index order shared by ListFileTexts and SavedTexts, so their vectors compare element by element.
constexpr ListIndex kAllLists[] = {ListIndex::Adr, ListIndex::Suj, ListIndex::Dest, ListIndex::Hist};

std::vector<std::string> ListFileTexts(const ListFiles& files) {
  std::vector<std::string> texts;
  for (const ListIndex list : kAllLists) texts.push_back(ReadFileBytes(files.PathOf(list)));
  return texts;
}

// The files a save of `lists` writes, in the order of kAllLists.
std::vector<std::string> SavedTexts(const FilterLists& lists) {
  // Builds the expected bytes with the same line formatters SaveLists uses; the recipient list
  // passes true for its extra column.
  std::vector<std::string> texts(4);
  for (const auto& e : lists.ListeAdr.Entries) texts[0] += FilterEntryLine(e, false) + "\r\n";
  for (const auto& e : lists.ListeSuj.Entries) texts[1] += FilterEntryLine(e, false) + "\r\n";
  for (const auto& e : lists.ListeDest.Entries) texts[2] += FilterEntryLine(e, true) + "\r\n";
  for (const auto& e : lists.ListeHist.Entries) texts[3] += HistoryEntryLine(e) + "\r\n";
  return texts;
}

// A save killed at any moment leaves each list file as it was or as that save wrote it, whole; the
// temporaries the killed saves left are ours, and the next start removes them.
TEST(ListFilesSaving, AKilledSaveLeavesTheOldOrTheNewFileAndTheNextStartClearsItsTemporaries) {
  // A first clean save gives every list a known "before" state for round one.
  TempDir dir;
  const ListFiles files{dir.Path()};
  FilterLists first = ListsOfVersion(0);
  ASSERT_TRUE(SaveLists(files, first, 5, FixedClock()).Ok);
  ASSERT_EQ(ListFileTexts(files), SavedTexts(ListsOfVersion(0)));
  // A fixed seed makes the kill moments, up to 40 ms after the fork, the same on every run.
  std::mt19937 random(1021);
  std::uniform_int_distribution<int> moment(0, 40000);  // microseconds
  for (int round = 1; round <= 50; ++round) {
    const std::vector<std::string> before = ListFileTexts(files), after = SavedTexts(ListsOfVersion(round));
    // The child saves the round's version up to 1000 times. SIGKILL stops it mid-write with no
    // chance to clean up, and _exit keeps the child from running the test framework's exit
    // handlers.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0; i < 1000; ++i) {
        FilterLists lists = ListsOfVersion(round);
        SaveLists(files, lists, 5, FixedClock());
      }
      ::_exit(0);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);

    // Each file must equal, whole, either its previous contents or the new version.
    const std::vector<std::string> now = ListFileTexts(files);
    for (std::size_t i = 0; i < now.size(); ++i)
      ASSERT_TRUE(now[i] == before[i] || now[i] == after[i]) << "round " << round << ", list " << i;
    // A partly written file would lose entries or need a correction, which would set Modified on a
    // filter list.
    FilterLists loaded;
    LoadLists(files, loaded);
    ASSERT_EQ(loaded.ListeAdr.Entries.size(), 200u);
    ASSERT_EQ(loaded.ListeSuj.Entries.size(), 200u);
    ASSERT_EQ(loaded.ListeDest.Entries.size(), 200u);
    ASSERT_EQ(loaded.ListeHist.Entries.size(), 200u);
    EXPECT_FALSE(loaded.ListeAdr.Modified || loaded.ListeSuj.Modified || loaded.ListeDest.Modified);
  }

  // In the main folder, only the four list files and sauv may remain. In sauv, a backup is a
  // 12-character list name followed by digits only; anything else must be a save temporary.
  const std::set<std::string> lists = {"Mobrelle.rej", "Mobrelle.rjs", "Mobrelle.rjd", "Mobrelle.his", "sauv"};
  for (const std::string& folder : {dir.Path(), dir.File("sauv")}) {
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
      const std::string name = e.path().filename().string();
      const bool backup = folder != dir.Path() && lists.count(name.substr(0, 12)) != 0 &&
                          name.find_first_not_of("0123456789", 12) == std::string::npos;
      EXPECT_TRUE(lists.count(name) != 0 || backup || IsSaveTemporary(name)) << name;
    }
    // Clears leftovers as a program start would, after which no temporary may remain in either
    // folder.
    RemoveAbandonedTemporaries(folder);
    for (const auto& e : std::filesystem::directory_iterator(folder))
      EXPECT_FALSE(IsSaveTemporary(e.path().filename().string())) << e.path();
  }
}

// CopyDefaultLists copies two files into an empty folder and copies none over an existing file.
// Each shipped list must parse without correction and hold at least five entries. Each entry must
// be accepting or have Avant "g", and no text may contain a comma or a quote.
TEST(DefaultLists, ShippedFilesLoadCleanAndNeverRejectAtOnce) {
  TempDir dir;
  ListFiles files{dir.Path()};
  EXPECT_EQ(CopyDefaultLists(MOBRELLE_SOURCE_DIR "/resources", files), 2);
  WriteFileBytes(files.PathOf(ListIndex::Adr), "mine,g,N ,,R\r\n");
  EXPECT_EQ(CopyDefaultLists(MOBRELLE_SOURCE_DIR "/resources", files), 0);  // never over a file
  EXPECT_EQ(ReadFileBytes(files.PathOf(ListIndex::Adr)), "mine,g,N ,,R\r\n");

  for (const char* name : {"/resources/Defaut.rej", "/resources/Defaut.rjs"}) {
    const std::string content = ReadFileBytes(std::string(MOBRELLE_SOURCE_DIR) + name);
    FilterList list;
    ParseFilterFile(content, false, list);
    EXPECT_FALSE(list.Modified) << name;
    EXPECT_GE(list.Entries.size(), 5u) << name;
    for (const auto& e : list.Entries) {
      EXPECT_TRUE(e.Accepted || e.Avant == "g") << name << ": " << e.Text;
      EXPECT_EQ(e.Text.find_first_of(",\""), std::string::npos);
    }
    // The first newline must come right after a CR, so the shipped lines end in CRLF.
    EXPECT_EQ(content.find("\n"), content.find("\r\n") + 1) << name;
  }
}

}  // namespace
}  // namespace mobrelle

/*
 * Tests the startup steps: tray mode from the first argument, resolving the program folder (which
 * removes leftover save temporaries), loading mailboxes and settings from Mobrelle.ini into an
 * AppCore, and asking for the lock password. Each test prepares its files in a TempDir. The tests
 * that load settings, or prompt on a locked file, call PrepareCore first.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/app_core.h"
#include "app/core/stored_password.h"
#include "app/program_folder.h"
#include "tests/support/temp_dir.h"

namespace mobrelle {
namespace {

using test::TempDir;
using test::WriteFileBytes;

// Tray mode is chosen when the argument contains "icon" in any case, with or without a leading /
// or -; no argument at all means the window.
TEST(Startup, FirstArgumentContainingIconStartsInTheTray) {
  EXPECT_TRUE(StartsInTray(std::string("icon")));
  EXPECT_TRUE(StartsInTray(std::string("/ICON")));
  EXPECT_TRUE(StartsInTray(std::string("-Icone")));
  EXPECT_FALSE(StartsInTray(std::string("tray")));
  EXPECT_FALSE(StartsInTray(std::nullopt));
}

// Both the window and "mobrelle --check" find their folder here first: saves a kill cut short
// leave their temporaries, which go, in the folder and in its backup folder.
TEST(Startup, TheProgramFolderLosesTheTemporariesOfKilledSaves) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("sauv"));
  // Temporaries carry .mobrelle-tmp- and a suffix after the real name. Files that only share the
  // base name, such as Mobrelle.rej1, stay.
  const char* left[] = {"Mobrelle.his.mobrelle-tmp-Ab12Cd", "sauv/Mobrelle.rej.mobrelle-tmp-Ef34Gh"};
  const char* kept[] = {"Mobrelle.his", "sauv/Mobrelle.rej1"};
  for (const char* f : left) WriteFileBytes(dir.File(f), "x");
  for (const char* f : kept) WriteFileBytes(dir.File(f), "x");
  ResolveProgramFolder(QString::fromLocal8Bit(dir.Path().c_str()), QString());
  for (const char* f : left) EXPECT_FALSE(std::filesystem::exists(dir.File(f))) << f;
  for (const char* f : kept) EXPECT_TRUE(std::filesystem::exists(dir.File(f))) << f;
}

TEST(Startup, MailboxesAreTheSectionsOtherThanSettingsAndWildcards) {
  TempDir dir;
  WriteFileBytes(dir.File("Mobrelle.ini"), "[Maison]\r\nPop3ID=a\r\n[MOBRELLE]\r\nSon=1\r\n[jokerperso]\r\nJ=%=ab\r\n"
                                           "[Bureau]\r\nPop3ID=b\r\n");
  AppCore core(dir.File("Mobrelle.ini"));
  // The second argument is false, so VersionCheckDone stays false; the next test passes true and
  // finds it set.
  PrepareCore(core, false);
  LoadAccountsAndSettings(core, dir.Path());
  // MOBRELLE, matched in any case, and jokerperso are settings sections, not mailboxes; the
  // remaining sections keep their file order.
  EXPECT_EQ(core.Mailboxes.MailboxNames(), (std::vector<std::string>{"Maison", "Bureau"}));
  EXPECT_EQ(core.Mailboxes.Count(), 2);
  // From the line J=%=ab, Characters holds only "%".
  EXPECT_EQ(core.Jokers.Characters, "%");
  EXPECT_EQ(core.MonthNames.size(), 12u);
  EXPECT_EQ(core.MonthNames[11], "Dec");
  // Panel 1 of the log shows the version with a leading space.
  EXPECT_EQ(core.Log.Panel(1), " Mobrelle V 3.8.0.00");
  EXPECT_FALSE(core.VersionCheckDone);
}

TEST(Startup, OnlySettingsGiveAnEmptyListAndCtrlSkipsTheVersionCheck) {
  TempDir dir;
  WriteFileBytes(dir.File("Mobrelle.ini"), "[Mobrelle]\r\nVersion=Mobrelle V 3.8.0.00\r\n");
  AppCore core(dir.File("Mobrelle.ini"));
  PrepareCore(core, true);
  LoadAccountsAndSettings(core, dir.Path());
  EXPECT_TRUE(core.Mailboxes.MailboxNames().empty());
  EXPECT_TRUE(core.VersionCheckDone);
}

// The lock is a Protege value made by ScramblePassword. Only the exact answer opens it: a
// cancelled prompt, an empty answer and a different case all fail. The prompt caption is the same
// every time.
TEST(Startup, LockPasswordMustBeGiven) {
  TempDir dir;
  WriteFileBytes(dir.File("Mobrelle.ini"), "[Mobrelle]\r\nProtege=" + ScramblePassword("lock") + "\r\n");
  struct Case {
    std::optional<std::string> answer;
    bool opens;
  };
  for (const Case& c : {Case{std::nullopt, false}, Case{std::string(), false}, Case{std::string("LOCK"), false},
                        Case{std::string("lock"), true}}) {
    AppCore core(dir.File("Mobrelle.ini"));
    PrepareCore(core, false);
    std::string caption;
    const bool opened = UnlockAtStartup(core, [&](const std::string& cap, const std::string&) {
      caption = cap;
      return c.answer;
    });
    EXPECT_EQ(opened, c.opens);
    // IsProtected follows the outcome and is set only when the right password was given.
    EXPECT_EQ(core.IsProtected, c.opens);
    EXPECT_EQ(caption, "Mobrelle - Mot de passe au d\xE9marrage");
  }
  // No lock: nobody is asked.
  TempDir open;
  // With no lock in the file, the core opens without calling the prompt, even without PrepareCore.
  AppCore core(open.File("Mobrelle.ini"));
  EXPECT_TRUE(UnlockAtStartup(core, [](const std::string&, const std::string&) -> std::optional<std::string> {
    ADD_FAILURE() << "asked";
    return std::nullopt;
  }));
}

}  // namespace
}  // namespace mobrelle

#include "app/core/atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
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

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

std::set<std::string> FileNames(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

TEST(AtomicFile, ReplacesTheFilePrivatelyAndLeavesNothingBesideIt) {
  TempDir dir;
  const std::string path = dir.File("Mobrelle.his");
  WriteFileBytes(path, "old");
  ::chmod(path.c_str(), 0644);
  ASSERT_TRUE(WriteFileAtomically(path, "new\r\n"));
  EXPECT_EQ(ReadFileBytes(path), "new\r\n");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(FileNames(dir.Path()), std::set<std::string>{"Mobrelle.his"});

  // Nowhere to put the temporary, or nothing it can be renamed over: false, and nothing left.
  EXPECT_FALSE(WriteFileAtomically(dir.File("missing/Mobrelle.his"), "x"));
  fs::create_directories(dir.File("Mobrelle.rej/inside"));
  EXPECT_FALSE(WriteFileAtomically(dir.File("Mobrelle.rej"), "x"));
  EXPECT_EQ(FileNames(dir.Path()), (std::set<std::string>{"Mobrelle.his", "Mobrelle.rej"}));
}

TEST(AtomicFile, TemporaryNames) {
  const struct {
    const char* name;
    bool temporary;
  } cases[] = {
      {"Mobrelle.his.mobrelle-tmp-a1B2c3", true},
      {"Mobrelle.ini.mobrelle-tmp-ZZZZZZ", true},
      {".mobrelle-tmp-a1B2c3", false},             // no file name before it
      {"Mobrelle.his.mobrelle-tmp-a1B2c", false},  // five characters
      {"Mobrelle.his.mobrelle-tmp-a1B2c3d", false},
      {"Mobrelle.his.mobrelle-tmp-a1_2c3", false},
      {"Mobrelle.his.a1B2c3", false},  // the bare mkstemp name of older versions
      {"Mobrelle.his", false},
      {"Mobrelle.his1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsSaveTemporary(c.name), c.temporary) << c.name;
}

// What a killed save left goes; what a running save holds, and whatever is not ours, stays.
TEST(AtomicFile, StartRemovesOnlyTheTemporariesNobodyWrites) {
  TempDir dir;
  const std::string abandoned = dir.File("Mobrelle.his.mobrelle-tmp-Ab12Cd");
  const std::string busy = dir.File("Mobrelle.rej.mobrelle-tmp-Ef34Gh");
  for (const auto& f :
       {abandoned, busy, dir.File("Mobrelle.his"), dir.File("Mobrelle.his.Xy12Zw"), dir.File("notes.txt")})
    WriteFileBytes(f, "x");
  const int held = ::open(busy.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  EXPECT_EQ(RemoveAbandonedTemporaries(dir.Path()), 1);
  EXPECT_EQ(FileNames(dir.Path()), (std::set<std::string>{"Mobrelle.rej.mobrelle-tmp-Ef34Gh", "Mobrelle.his",
                                                          "Mobrelle.his.Xy12Zw", "notes.txt"}));
  ::close(held);  // the writer is done (or dead): the next start takes it
  EXPECT_EQ(RemoveAbandonedTemporaries(dir.Path()), 1);
  EXPECT_EQ(FileNames(dir.Path()).count("Mobrelle.rej.mobrelle-tmp-Ef34Gh"), 0u);
  EXPECT_EQ(RemoveAbandonedTemporaries(dir.File("missing")), 0);
}

// A start that runs while another process is saving (a second instance, a "mobrelle --check") must
// not take the temporary from under it: the save would fail at its rename.
TEST(AtomicFile, AStartLeavesTheTemporaryOfASaveStillRunningAlone) {
  TempDir dir;
  const std::string path = dir.File("Mobrelle.his");
  const std::string content(64 * 1024, 'h');
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int failed = 0;
    for (int i = 0; i < 40; ++i) failed += WriteFileAtomically(path, content) ? 0 : 1;
    ::_exit(failed);
  }
  // The writer is stopped at random moments, most of them inside a save, and a start cleans.
  std::mt19937 random(1939);
  std::uniform_int_distribution<int> moment(0, 2000);  // microseconds
  int status = 0;
  bool exited = false;
  for (int i = 0; i < 200 && !exited; ++i) {
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    if (::kill(child, SIGSTOP) != 0 || ::waitpid(child, &status, WUNTRACED) != child) break;
    exited = !WIFSTOPPED(status);
    if (exited) break;
    RemoveAbandonedTemporaries(dir.Path());
    ::kill(child, SIGCONT);
  }
  if (!exited) {
    ::kill(child, SIGCONT);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "saves that failed";
  EXPECT_EQ(ReadFileBytes(path), content);
  EXPECT_EQ(FileNames(dir.Path()), std::set<std::string>{"Mobrelle.his"});
}

}  // namespace
}  // namespace mobrelle

#pragma once
// "mobrelle --check" run as a user's script would, with what a test wants to know of the run.

#include <string>

namespace mobrelle::test {

struct CheckRun {
  int code = -1;      // exit code; -1 when killed or ended by a signal
  double seconds = 0;
  long maxRssKb = 0;  // the program's peak resident memory
  std::string out, err;
};

// Runs `binDir`/mobrelle --home `home` --check, its output kept in files of `home`. A run that
// outlasts a minute is killed.
CheckRun RunCheckProgram(const std::string& binDir, const std::string& home);

}  // namespace mobrelle::test

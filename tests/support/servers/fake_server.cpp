/*
 * Starts a Python fake server on a free loopback port. Its mode is passed by name, along with the
 * greeting, long-line size, message count and the file where it logs received lines, which
 * ReceivedLines reads back.
 */
#include "tests/support/servers/fake_server.h"

#include <filesystem>

namespace mobrelle::test {

FakeServer::FakeServer(Mode mode) : LoopbackServer("fake server"), mode_(mode) { log_ = dir_.File("server.out"); }

void FakeServer::SetReply(const std::string& bytes, bool keepOpen, bool afterFirstLine) {
  // The reply bytes go to reply.bin at once; the two flags are only kept here and passed on only
  // in kReplyFile mode.
  WriteFileBytes(dir_.File("reply.bin"), bytes);
  keepOpen_ = keepOpen;
  afterFirstLine_ = afterFirstLine;
}

bool FakeServer::Start() {
  if (!Need("/usr/bin/python3", "python3") || !ChoosePort()) return false;
  // Indexed by the Mode's value, so the names must stay in the enum's order: twelve modes, twelve
  // names.
  static const char* const kModes[] = {"silent",    "greet-silent", "garbage",        "drop-mid-top",
                                       "long-line", "quit-open",    "reply-file",     "quit-err",
                                       "endless-top", "silent-mid-top", "uidl-other", "drip"};
  std::vector<std::string> args = {ServerScriptsDir() + "/fake/fake_server.py",
                                   "--address", host_, "--port", std::to_string(port_),
                                   "--mode", kModes[static_cast<int>(mode_)],
                                   "--log", dir_.File("received.log"),
                                   "--greeting", greeting_,
                                   "--line-bytes", std::to_string(longLine_),
                                   "--messages", std::to_string(messages_)};
  if (mode_ == Mode::kReplyFile) {
    // kReplyFile without SetReply gets an empty reply file rather than a missing one.
    if (!std::filesystem::exists(dir_.File("reply.bin"))) WriteFileBytes(dir_.File("reply.bin"), "");
    args.insert(args.end(), {"--reply-file", dir_.File("reply.bin")});
    if (keepOpen_) args.push_back("--keep-open");
    if (afterFirstLine_) args.push_back("--first-line");
  }
  if (!StartDetached("/usr/bin/python3", args)) return false;
  return WaitListening({{port_, Transport::kTcp}});
}

}  // namespace mobrelle::test

// zemyo-tool as a user runs it: against the reference service, with a private profile. What it
// prints on a failure, what it refuses, and what it never prints.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "support/service_fixture.h"
#include "support/temp_dir.h"

namespace {

// status is the tool's exit code, or -1 when it did not exit normally; out and err hold the two
// streams, captured apart.
struct ToolRun {
  int status = -1;
  std::string out, err;
};

class ToolTest : public ::testing::Test {
protected:
  // Runs the tool with the profile's XDG folders; stdout and stderr apart.
  ToolRun tool(const std::string& args) {
    // Every XDG folder and HOME point into the profile, so whatever the tool writes stays in this
    // test's folder and goes with it.
    const std::string env = "XDG_CONFIG_HOME=" + profile.file("config") + " XDG_DATA_HOME=" + profile.file("data") +
                            " XDG_STATE_HOME=" + profile.file("state") + " XDG_CACHE_HOME=" + profile.file("cache") +
                            " HOME=" + profile.path();
    // The command goes through the shell with args pasted as they are, so callers quote values
    // themselves. Each run overwrites out.txt and err.txt in the profile, which are read back
    // below.
    const std::string command = "env " + env + " " + ZEMYO_BUILD_DIR "/tools/zemyo-tool " + args + " > " +
                                profile.file("out.txt") + " 2> " + profile.file("err.txt");
    ToolRun r;
    const int raw = std::system(command.c_str());
    // std::system returns a wait status. A signal or a shell failure becomes -1, so it never
    // matches the 0, 1 or 2 the tests expect.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = profile.read("out.txt");
    r.err = profile.read("err.txt");
    return r;
  }
  // Writes each Service setting with its own tool run. A failed ASSERT here returns only from
  // pointAt, not from the calling test.
  void pointAt(const testsupport::ServiceFixture& svc) {
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"ApiHost", svc.apiHost()},
                                     {"WebHost", svc.apiHost()},
                                     {"ImageHost", svc.imageHost()},
                                     {"DownloadHost", svc.downloadHost()},
                                     {"CAFile", svc.caFile()},
                                     {"SessionKeySecret", svc.secret()}})
      ASSERT_EQ(tool("settings set Service " + key + " '" + value + "'").status, 0) << key;
  }
  // Rewrites the same password file on every call and returns its path.
  std::string passwordFile() {
    profile.write("pw.txt", "zemyo1234\n");
    return profile.file("pw.txt");
  }

  testsupport::TempDir profile;
};

// The help line of a command, as `zemyo-tool --help` lists it.
std::string helpLineOf(const std::string& help, const std::string& command) {
  // Needs the newline, the two-blank indent and a trailing blank, so that the command name matches
  // only at the start of a help entry.
  const std::size_t at = help.find("\n  " + command + " ");
  if (at == std::string::npos) return {};
  // It ends where the next command begins: a line indented by exactly two blanks (a usage's own
  // continuation lines are indented further).
  std::size_t end = at + 1;
  while ((end = help.find("\n  ", end)) != std::string::npos && end + 3 < help.size() && help[end + 3] == ' ') ++end;
  // Skips the newline and the two blanks. For example, with "\n  play FILE\n  session ..." it
  // returns "play FILE". The last entry runs to the end of the text and may keep its newline.
  return help.substr(at + 3, end == std::string::npos ? std::string::npos : end - at - 3);
}

TEST_F(ToolTest, EachCommandsUsageIsItsHelpLine) {
  const ToolRun help = tool("--help");
  ASSERT_EQ(help.status, 0);
  // Each command is paired with arguments it must reject as a usage error.
  struct Case {
    const char* command;
    const char* wrongArgs;
  } cases[] = {{"play", ""}, {"session", "--member"}, {"db", "frobnicate"}, {"http", "put x"},
               {"probe", ""}, {"api", "no-slash"}, {"settings", "set only-a-section"}};
  for (const auto& c : cases) {
    const std::string line = helpLineOf(help.out, c.command);
    ASSERT_FALSE(line.empty()) << c.command << " is not in --help:\n" << help.out;
    const ToolRun r = tool(std::string(c.command) + " " + c.wrongArgs);
    EXPECT_EQ(r.status, 2) << c.command;
    // The error is the exact help line after "usage: zemyo-tool ", with a newline added unless the
    // line already ends with one.
    EXPECT_EQ(r.err, "usage: zemyo-tool " + line + (line.back() == '\n' ? "" : "\n")) << c.command;
  }
}

TEST_F(ToolTest, SessionRefusesASongListItCannotRead) {
  // Comma separators, a trailing ';', non-digits and an empty item must all exit with 2. No
  // service runs here, so that code has to come from checking the list.
  for (const char* list : {"30000001,30000002", "30000001;", "abc", ";"}) {
    const ToolRun r = tool("session --member demo --password-file " + passwordFile() + " --add '" + list + "'");
    EXPECT_EQ(r.status, 2) << list;
    EXPECT_NE(r.err.find("separated by ';'"), std::string::npos) << list << ": " << r.err;
  }
}

TEST_F(ToolTest, SessionFailureNamesItsCause) {
  // A .invalid name never resolves, so sign-in has to fail at name lookup, and the message must
  // say so.
  ASSERT_EQ(tool("settings set Service ApiHost nowhere.invalid").status, 0);
  const ToolRun r = tool("session --member demo --password-file " + passwordFile() + " --sink null");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("sign-in failed"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("resolve"), std::string::npos) << "the cause is not named: " << r.err;
}

TEST_F(ToolTest, SessionPrintsNoSessionTokenAndNoPositionsUnlessVerbose) {
  testsupport::ServiceFixture svc;
  ASSERT_TRUE(svc.ok()) << svc.error();
  pointAt(svc);
  const ToolRun r = tool("session --member demo --password-file " + passwordFile() + " --sink null --add 30000010");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("play list: 1 songs"), std::string::npos) << r.out;
  // The sign-in data the page gets carries the member's token: shown masked, never in clear.
  std::size_t tokens = 0;
  // Counts each occurrence of the key. at + 12 is just past the 12-character "MemToken":" prefix,
  // and the value there must be exactly *** and its closing quote.
  for (std::size_t at = r.out.find("\"MemToken\":\""); at != std::string::npos; at = r.out.find("\"MemToken\":\"", at + 1)) {
    ++tokens;
    EXPECT_EQ(r.out.compare(at + 12, 4, "***\""), 0) << r.out;
  }
  EXPECT_GE(tokens, 1u) << r.out;
  EXPECT_EQ(r.out.find("position "), std::string::npos);
  // An id the catalogue does not know: the run must fail with exit 1 and name the id.
  const ToolRun unknown = tool("session --member demo --password-file " + passwordFile() + " --sink null --add 39999999");
  EXPECT_EQ(unknown.status, 1);
  EXPECT_NE(unknown.err.find("no song of '39999999' was added"), std::string::npos) << unknown.err;
}

}  // namespace

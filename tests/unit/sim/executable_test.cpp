// vkp-meter-sim as a program: command line, printed port name, faults, clean stop.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <csignal>
#include <filesystem>

#include "Options.h"
#include "PosixClient.h"
#include "SimTestUtil.h"
#include "support/TempDir.h"

// Passed to posix_spawn so the child inherits the test's environment.
extern char** environ;

namespace vkp::sim {
namespace {

using test::Hex;
using test::ToHex;

// Runs the simulator with args; its stdout is readable at `out`.
pid_t Spawn(const std::vector<std::string>& args, int& out) {
  // The write end of the pipe becomes the child's stdout and the read end is closed in the child.
  // The parent closes its write end, so reads see end of file once the child exits. A failed pipe
  // returns -1 and leaves out as it was; a failed spawn returns -1 but still sets out.
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  // The argv pointers refer to args' strings, which outlive the spawn call.
  std::vector<char*> argv{const_cast<char*>(VKP_METER_SIM_PATH)};
  for (const auto& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, VKP_METER_SIM_PATH, &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  out = pipe_fds[0];
  return pid;
}

// Reads one byte at a time up to a newline, which is not kept, waiting at most five seconds per
// byte and stopping at 4096 characters; a timeout or end of file returns what has arrived so far.
std::string ReadLine(int fd) {
  std::string line;
  char c = 0;
  while (line.size() < 4096) {
    pollfd pfd{fd, POLLIN, 0};
    if (::poll(&pfd, 1, 5000) <= 0 || ::read(fd, &c, 1) != 1 || c == '\n') break;
    line += c;
  }
  return line;
}

TEST(Executable, ServesThePrintedTerminalWithItsFaultsAndStopsOnSigterm) {
  vkp::test::TempDir dir;
  ASSERT_TRUE(dir.Ok());
  const std::string link = dir.File("ttyVKP");
  const std::string state = dir.File("meter.state");
  int out = -1;
  const pid_t pid = Spawn(
      {"--link", link, "--addr", "5", "--speed", "0", "--fault", "crc:1", "--state", state}, out);
  ASSERT_GT(pid, 0);
  test::Fd out_fd(out);
  const std::string path = ReadLine(out);
  // rfind from position 0 checks that the printed path starts with "/dev/".
  EXPECT_EQ(path.rfind("/dev/", 0), 0u) << path;
  // The --link path is a symlink to the terminal the simulator printed.
  EXPECT_EQ(std::filesystem::read_symlink(link).string(), path);

  test::Fd client(test::OpenTerminal(link));
  ASSERT_GE(client.Get(), 0);
  // Write 0x0102 to register 200 at address 5: the first answer carries a damaged CRC.
  const auto request = Hex("05 10 00 C8 00 01 02 01 02 04 89");
  ASSERT_TRUE(test::WriteAll(client.Get(), request));
  EXPECT_EQ(ToHex(test::ReadReply(client.Get(), 8, 2000).bytes), "05 10 00 C8 00 01 7E 4C");
  ASSERT_TRUE(test::WriteAll(client.Get(), request));
  // The same request, sent again, gets an answer whose last two bytes differ from the first, so
  // the crc fault acted only once.
  EXPECT_EQ(ToHex(test::ReadReply(client.Get(), 8, 2000).bytes), "05 10 00 C8 00 01 81 B3");

  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // After SIGTERM the simulator exits with status 0 and removes its link.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));

  Meter restarted;
  ASSERT_TRUE(restarted.UseStateFile(state));
  // The write made over the terminal was saved to the state file on exit.
  EXPECT_EQ(restarted.Register(200), 0x0102);
}

TEST(Executable, RejectsAWrongCommandLine) {
  int out = -1;
  // A non-numeric speed makes the program exit with status 1.
  const pid_t pid = Spawn({"--speed", "fast"}, out);
  ASSERT_GT(pid, 0);
  test::Fd out_fd(out);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
}

struct OptionCase {
  std::vector<std::string> args;
  bool ok;
};

TEST(Options, ParsesEachOptionAndRefusesBadValues) {
  Options o;
  std::string error;
  ASSERT_TRUE(ParseOptions(
      {"--tcp", "0.0.0.0:1502", "--addr", "7", "--speed", "115200", "--turnaround", "5", "--state",
       "s.bin", "--id", "QDLX", "--fault", "late=700:3", "--fault", "drop"},
      o, error))
      << error;
  EXPECT_FALSE(o.pty);
  EXPECT_TRUE(o.tcp);
  EXPECT_EQ(o.tcp_address, "0.0.0.0");
  EXPECT_EQ(o.tcp_port, 1502);
  EXPECT_EQ(o.address, 7);
  EXPECT_EQ(o.timing.baud, 115200u);
  EXPECT_EQ(o.timing.turnaround_ms, 5u);
  EXPECT_EQ(o.state, "s.bin");
  EXPECT_EQ(o.identifier, "QDLX");
  ASSERT_EQ(o.faults.size(), 2u);
  EXPECT_EQ(o.faults[0].kind, Fault::kLate);
  EXPECT_EQ(o.faults[0].param, 700u);
  EXPECT_EQ(o.faults[0].count, 3);
  EXPECT_EQ(o.faults[1].kind, Fault::kDropLink);
  // A fault given without a count stays armed for every request.
  EXPECT_EQ(o.faults[1].count, kEveryRequest);

  // Parsing into the same Options again brings back the defaults: a pseudo-terminal at 9600 baud.
  ASSERT_TRUE(ParseOptions({}, o, error));
  EXPECT_TRUE(o.pty);
  EXPECT_EQ(o.timing.baud, 9600u);

  // Address 248 and -1, an option with no value, port 70000, late with no delay, noise, an unknown
  // option and a stray word are rejected; --help is accepted even after other options.
  const OptionCase cases[] = {
      {{"--addr", "248"}, false},
      {{"--addr", "-1"}, false},
      {{"--speed"}, false},
      {{"--tcp", "70000"}, false},
      {{"--fault", "late"}, false},
      {{"--fault", "crc=3"}, false},
      {{"--fault", "partial=2:0"}, false},
      {{"--fault", "noise"}, false},
      {{"--bogus", "1"}, false},
      {{"stray"}, false},
      {{"--fault", "garbage=8:2"}, true},
      {{"--link", "/tmp/x", "--help"}, true},
  };
  for (const OptionCase& c : cases) {
    EXPECT_EQ(ParseOptions(c.args, o, error), c.ok) << c.args.front() << " " << error;
  }
}

}  // namespace
}  // namespace vkp::sim

// The command-line tool built for Windows, reading a meter through a COM port under Wine.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "MeterSim.h"
#include "WineHarness.h"

namespace zmk::wine {
namespace {

// The build's path of vkpcfg.exe as Windows sees it (Wine shows the Unix root as Z:).
std::string ToolPath() {
  std::string path = VKP_VKPCFG_PATH;
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// Runs the command line; its exit code, or -1 when it cannot start or does not end in time.
int RunProcess(std::string command_line, DWORD timeout_ms) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return -1;
  }
  DWORD code = static_cast<DWORD>(-1);
  if (WaitForSingleObject(process.hProcess, timeout_ms) == WAIT_OBJECT_0) {
    GetExitCodeProcess(process.hProcess, &code);
  } else {
    TerminateProcess(process.hProcess, 1);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

TEST(Vkpcfg, ReadSavesTheMetersConfiguration) {
  VKP_NEED_PORT(com, "METER");
  char temp[MAX_PATH + 1] = {};
  ASSERT_GT(GetTempPathA(static_cast<DWORD>(sizeof temp), temp), 0u);
  const std::string file = std::string(temp) + "vkpcfg-com-read.cx4";
  DeleteFileA(file.c_str());

  const std::string command = "\"" + ToolPath() + "\" read --port COM" + std::to_string(com) +
                              " --speed 115200 --addr 1 -o \"" + file + "\"";
  ASSERT_EQ(RunProcess(command, 60000), 0) << command;

  std::ifstream in(file, std::ios::binary);
  const std::vector<uint8_t> image{std::istreambuf_iterator<char>(in), {}};
  in.close();
  DeleteFileA(file.c_str());
  ASSERT_EQ(image.size(), 4096u);
  vkp::sim::Meter reference;
  const auto regs = reference.ReadRegisters(0, 480);
  ASSERT_TRUE(regs.has_value());
  for (int r = 0; r < 480; ++r) {
    const bool moving = (r >= 283 && r <= 286) || (r >= 36 && r <= 59) || (r >= 107 && r <= 130);
    if (moving) continue;
    EXPECT_EQ(image[2 * r] << 8 | image[2 * r + 1], (*regs)[r]) << "register " << r;
  }
}

}  // namespace
}  // namespace zmk::wine

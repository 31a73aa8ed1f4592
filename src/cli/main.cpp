// vkpcfg: the configuration tool on the command line.
#include <cstdio>
#include <iostream>
#include <memory>

#include "Cli.h"
#include "InProcess.h"
#include "Locations.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

bool StderrIsTerminal() {
#ifdef _WIN32
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(fileno(stderr)) != 0;
#endif
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  SetConsoleOutputCP(CP_UTF8);
  SetConsoleCP(CP_UTF8);
#endif
  // The port name "sim" reaches a simulated meter inside this process.
  vkp::sim::InstallInProcessMeter(std::make_shared<vkp::sim::Meter>());
  const auto locations = vkp::config::ResolveLocations(vkp::config::ExecutableFolder());
  vkp::cli::Environment env{std::cin, std::cout, std::cerr, StderrIsTerminal(),
                            locations.data_folder};
  const std::vector<std::string> args(argv + 1, argv + argc);
  const int status = vkp::cli::RunCli(args, env);
  vkp::sim::UninstallInProcessMeter();
  return status;
}

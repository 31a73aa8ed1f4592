// The command-line tool vkpcfg: scan, read, write, show, diff, clock, reset-integrators,
// coefficients, journal, report. A thin layer over the device operations and the editor model.
#pragma once

#include <filesystem>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "Stamp.h"
#include "ZmkUtils.h"

namespace vkp::cli {

struct Environment {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  bool err_is_terminal = false;       // draw progress bars on err
  std::filesystem::path data_folder;  // where read -o without a name saves
  zmk::LocalClock clock = zmk::NowLocal;
  journal::StampClock stamp_clock = journal::NowStamp;  // time of the journal's records
};

// Runs one command; args without the program name. Returns the exit status (Request.h).
int RunCli(const std::vector<std::string>& args, Environment& env);

}  // namespace vkp::cli

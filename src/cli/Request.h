// What the command line asks for.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace vkp::cli {

// Exit status of the program.
enum ExitStatus : int {
  kExitOk = 0,
  kExitDevice = 1,   // the meter or the line failed
  kExitUsage = 2,    // wrong command line, or a question left unanswered
  kExitFile = 3,     // a file could not be read or written
  kExitJournal = 4,  // the command did its work, but the change journal could not be written
};

enum class Command {
  kScan,
  kRead,
  kWrite,
  kShow,
  kDiff,
  kClock,
  kResetIntegrators,
  kCoefficients,
  kJournal,
  kReport,
};

// The word that names the meter in place of a file (show, diff, coefficients).
inline constexpr const char* kMeterSource = "meter";

struct LineOptions {
  std::string port;  // device path, COMn, tcp://host:port or sim
  uint32_t speed = 57600;
  int address = 0;
  int retries = 0;  // attempts per transfer; 0 keeps the operations' own count
  bool trace = false;
};

struct Request {
  Command command = Command::kRead;
  LineOptions line;
  bool json = false;
  bool yes = false;
  bool dry_run = false;
  bool output_given = false;  // read -o, with or without a file name
  std::string output;
  std::string file;  // write: the file; show, coefficients: file or "meter"
  std::string a;     // diff: first and second configuration
  std::string b;
  std::string serial;  // journal --serial
  // scan
  std::string scan_speed = "all";  // one of the speeds, or "all"
  std::string scan_range = "0-127";
  uint32_t scan_timeout_ms = 40;
};

// Parses the arguments (without the program name). Help goes to `out`, usage errors to `err`;
// nullopt-like result: returns false and sets *exit_status (0 after --help, 2 on an error).
bool ParseCommandLine(const std::vector<std::string>& args, Request& request, std::ostream& out,
                      std::ostream& err, int* exit_status);

// "A-B" or "A", addresses 0..127, A <= B.
bool ParseAddressRange(const std::string& text, int& first, int& last);

}  // namespace vkp::cli

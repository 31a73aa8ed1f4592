/*
 * Turns the vkp-meter-sim command line into an Options value. ParseOptions walks the arguments in
 * order: flags take effect directly, and every other "--" option consumes the next argument
 * through ApplyValue. --fault values go through ParseFault, which splits a KIND[=PARAM][:COUNT]
 * string. When neither the pty nor the TCP link is requested, the pty link is chosen.
 */
#include "Options.h"

#include <charconv>

namespace vkp::sim {
namespace {

template <typename T>
bool ParseNumber(std::string_view text, T max, T& out) {
  uint64_t value = 0;
  // The whole text must be an unsigned decimal within max. An empty text, a leading minus sign or
  // trailing characters all fail.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value > static_cast<uint64_t>(max))
    return false;
  out = static_cast<T>(value);
  return true;
}

struct FaultName {
  std::string_view name;
  Fault kind;
  bool takes_param;
};

constexpr FaultName kFaultNames[] = {
    {"silence", Fault::kSilence, false}, {"partial", Fault::kPartial, true},
    {"crc", Fault::kBadCrc, false},      {"late", Fault::kLate, true},
    {"garbage", Fault::kGarbage, true},  {"drop", Fault::kDropLink, false},
    {"short", Fault::kShort, true},
};

bool ParseTcp(std::string_view text, Options& out) {
  // Splits at the last colon, so the address part may itself contain colons. Without a colon only
  // the port is set and the address keeps its default.
  const auto colon = text.rfind(':');
  if (colon != std::string_view::npos) {
    out.tcp_address = std::string(text.substr(0, colon));
    text.remove_prefix(colon + 1);
  }
  return ParseNumber<uint16_t>(text, 65535, out.tcp_port);
}

// Applies one option that takes a value; false when the value is wrong.
bool ApplyValue(const std::string& name, const std::string& value, Options& out,
                std::string& error) {
  bool ok = true;
  if (name == "--link") {
    out.pty = true;
    out.link = value;
  } else if (name == "--tcp") {
    out.tcp = true;
    ok = ParseTcp(value, out);
  } else if (name == "--addr") {
    ok = ParseNumber<uint8_t>(value, 247, out.address);
  } else if (name == "--speed") {
    ok = ParseNumber<uint32_t>(value, 4'000'000, out.timing.baud);
  } else if (name == "--turnaround") {
    ok = ParseNumber<uint32_t>(value, 60'000, out.timing.turnaround_ms);
  } else if (name == "--state") {
    out.state = value;
    // An empty state path is rejected, because an empty path would mean that no file is used.
    ok = !value.empty();
  } else if (name == "--id") {
    out.identifier = value;
  } else if (name == "--fault") {
    FaultOption fault;
    if (!ParseFault(value, fault, error)) return false;
    out.faults.push_back(fault);
  } else {
    error = "unknown option " + name;
    return false;
  }
  if (!ok) error = "bad value for " + name + ": " + value;
  return ok;
}

}  // namespace

bool ParseFault(std::string_view text, FaultOption& out, std::string& error) {
  FaultOption fault;
  const std::string whole(text);
  // The count comes off the end first, then the parameter. "late=250:3" gives count 3, parameter
  // 250 and kind kLate. Without a count the default of every request stays, and an explicit 0 is
  // refused.
  if (const auto colon = text.find(':'); colon != std::string_view::npos) {
    int count = 0;
    if (!ParseNumber<int>(text.substr(colon + 1), 1'000'000, count) || count == 0) {
      error = "bad fault count in " + whole;
      return false;
    }
    fault.count = count;
    text = text.substr(0, colon);
  }
  std::string_view param;
  const auto eq = text.find('=');
  if (eq != std::string_view::npos) {
    param = text.substr(eq + 1);
    text = text.substr(0, eq);
  }
  for (const FaultName& f : kFaultNames) {
    if (f.name != text) continue;
    // Each break falls through to "bad fault". "crc=1" is refused because crc takes no parameter,
    // and "late" or "late=" is refused because late needs one.
    if (!f.takes_param && eq != std::string_view::npos) break;
    if (!param.empty() && !ParseNumber<uint32_t>(param, 600'000, fault.param)) break;
    if (f.takes_param && param.empty()) break;
    fault.kind = f.kind;
    out = fault;
    return true;
  }
  error = "bad fault " + whole;
  return false;
}

bool ParseOptions(const std::vector<std::string>& args, Options& out, std::string& error) {
  // Parses into a local value and copies it to out only on success, so out is unchanged after an
  // error. --help only sets a flag and parsing goes on.
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--pty") {
      options.pty = true;
    } else if (i + 1 < args.size() && arg.rfind("--", 0) == 0) {
      if (!ApplyValue(arg, args[++i], options, error)) return false;
    } else {
      error = arg.rfind("--", 0) == 0 ? "missing value for " + arg : "unexpected " + arg;
      return false;
    }
  }
  if (!options.pty && !options.tcp) options.pty = true;
  out = std::move(options);
  return true;
}

std::string Usage() {
  return "Usage: vkp-meter-sim [options]\n"
         "Simulated VKP-ZRN heat-meter calculator: a Modbus RTU slave (functions 3, 16, 17).\n"
         "Prints the port name of each link on stdout and runs until SIGINT or SIGTERM.\n\n"
         "  --pty                 serve on a pseudo-terminal (the default)\n"
         "  --link PATH           also make PATH a symlink to the terminal (implies --pty)\n"
         "  --tcp [ADDR:]PORT     serve RTU over TCP (default address 127.0.0.1, port 0: any)\n"
         "  --addr N              network address 0..247 (default 0; 0 is always answered)\n"
         "  --speed BAUD          line speed for pacing the answers (default 9600, 0: unpaced)\n"
         "  --turnaround MS       wait before answering (default 0)\n"
         "  --state FILE          load the registers from FILE, save them after every write\n"
         "  --id TEXT             identifier for function 17 (default \"VKP-ZRN v1.23\\r\\n\")\n"
         "  --fault KIND[=N][:COUNT]\n"
         "                        misbehave on the next COUNT requests (default: all):\n"
         "                        silence, partial=BYTES, crc, late=MS, garbage=BYTES, drop,\n"
         "                        short=REGISTERS (read answers that many registers short)\n"
         "  --help                this text\n";
}

}  // namespace vkp::sim

// Command line of vkp-meter-sim.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Meter.h"

namespace vkp::sim {

struct FaultOption {
  Fault kind = Fault::kSilence;
  uint32_t param = 0;
  int count = kEveryRequest;
};

struct Options {
  bool pty = false;
  std::string link;
  bool tcp = false;
  std::string tcp_address = "127.0.0.1";
  uint16_t tcp_port = 0;
  uint8_t address = 0;
  LineTiming timing;
  std::string state;
  std::string identifier = kDefaultIdentifier;
  std::vector<FaultOption> faults;
  bool help = false;
};

// KIND[=PARAM][:COUNT], KIND one of silence, partial, crc, late, garbage, drop, short.
bool ParseFault(std::string_view text, FaultOption& out, std::string& error);
// False with a message when the arguments are wrong. Without --pty or --tcp, --pty is meant.
bool ParseOptions(const std::vector<std::string>& args, Options& out, std::string& error);
std::string Usage();

}  // namespace vkp::sim

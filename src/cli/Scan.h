// Search of a line for devices: every address of a range is asked for its identifier with one
// attempt and a short timeout, at one speed or several.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "zmkModBusProtocol.h"

namespace vkp::cli {

struct ScanSettings {
  std::string port;
  std::vector<uint32_t> speeds{57600};
  int first_address = 0;
  int last_address = 127;
  uint32_t timeout_ms = 40;  // PacketTimeout: the wait for the first byte of an answer
  zmk::TzmkModBusProtocol::FrameObserver trace;
};

struct ScanHit {
  int address = 0;
  uint32_t speed = 0;
  std::string identifier;
};

struct ScanResult {
  bool ok = true;           // false: the port did not open or went away
  uint32_t last_error = 0;  // the master's LastError when the port went away
  std::vector<ScanHit> hits;
};

// Told after each address: addresses asked so far and in all.
using ScanProgress = std::function<void(int done, int total, uint32_t speed)>;

ScanResult ScanLine(const ScanSettings& settings, const ScanProgress& progress = {});

}  // namespace vkp::cli

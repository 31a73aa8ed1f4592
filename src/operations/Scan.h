// Search of a line for meters: every address of a range is asked for its identifier with one
// attempt and a short timeout, at one speed or several. The command-line tool and the window's
// search dialog both use it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "zmkModBusProtocol.h"

namespace vkp::ops {

struct ScanSettings {
  std::string port;
  std::vector<uint32_t> speeds{57600};
  int first_address = 0;
  int last_address = 127;
  uint32_t timeout_ms = 40;  // PacketTimeout: the wait for the first byte of an answer
  zmk::TzmkModBusProtocol::FrameObserver trace;
  // Set from another thread to stop the search: the wait in progress ends within the port's
  // cancel slice and no further address is asked. Null: the search cannot be stopped.
  const std::atomic<bool>* cancel = nullptr;
};

struct ScanHit {
  int address = 0;
  uint32_t speed = 0;
  std::string identifier;
};

struct ScanResult {
  bool ok = true;           // false: the port did not open or went away
  bool cancelled = false;   // stopped through the cancel flag; hits holds what was found so far
  uint32_t last_error = 0;  // the master's LastError when the port went away
  std::vector<ScanHit> hits;
};

// Told after each address: addresses asked so far and in all, and the speed of this one.
using ScanProgress = std::function<void(int done, int total, uint32_t speed)>;
// Told of each meter as soon as it has answered.
using ScanFound = std::function<void(const ScanHit& hit)>;

ScanResult ScanLine(const ScanSettings& settings, const ScanProgress& progress = {},
                    const ScanFound& found = {});

}  // namespace vkp::ops

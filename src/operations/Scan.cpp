/*
 * Asks each address of a range for its identifier at each speed in turn, on a port and a Modbus
 * master built afresh for every speed with one attempt and short timeouts. Each hit goes into the
 * result and to found at once, and progress is told after each address. A cancel request, or a
 * port that does not open or goes away, ends the search early with the hits found so far.
 */
#include "Scan.h"

#include "ZmKComPort.h"

namespace vkp::ops {
namespace {

// The wait between the bytes of an answer; generous enough for USB adapters.
constexpr uint32_t kScanByteTimeout = 40;

bool Cancelled(const ScanSettings& settings) {
  return settings.cancel != nullptr && settings.cancel->load();
}

}  // namespace

ScanResult ScanLine(const ScanSettings& settings, const ScanProgress& progress,
                    const ScanFound& found) {
  ScanResult result;
  // Addresses 0..127 at two speeds give a total of 128 × 2 = 256.
  const int per_speed = settings.last_address - settings.first_address + 1;
  const int total = per_speed * static_cast<int>(settings.speeds.size());
  int done = 0;
  for (uint32_t speed : settings.speeds) {
    zmk::TzmkComPort port;
    port.SetPortName(settings.port);
    port.SetBaudRate(speed);
    port.SetCancelFlag(settings.cancel);
    zmk::TzmkModBusProtocol master;
    master.SetComPort(&port);
    master.SetRepeatCount(1);
    master.SetPacketTimeout(settings.timeout_ms);
    master.SetByteTimeout(kScanByteTimeout);
    master.SetFrameObserver(settings.trace);
    if (Cancelled(settings)) {
      result.cancelled = true;
      return result;
    }
    if (!port.Open()) {
      result.ok = false;
      return result;
    }
    for (int address = settings.first_address; address <= settings.last_address; ++address) {
      master.SetNetAddr(static_cast<uint8_t>(address));
      std::string identifier;
      master.GetDevID(identifier);
      // Checked after the request returns, so a wait ended by a cancel is not taken for a silent
      // address.
      if (Cancelled(settings)) {
        result.cancelled = true;
        return result;
      }
      if (master.LastError() == zmk::kErrOk) {
        result.hits.push_back({address, speed, identifier});
        if (found) found(result.hits.back());
      }
      if (master.LastError() == zmk::kErrPortUnavailable) {
        result.ok = false;
        result.last_error = master.LastError();
        return result;
      }
      if (progress) progress(++done, total, speed);
    }
    port.Close();
  }
  return result;
}

}  // namespace vkp::ops

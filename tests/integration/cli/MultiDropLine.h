// Several simulated meters on one line, in process or behind a pseudo-terminal. Every request
// reaches every meter; a meter answers only when the line runs at its LineTiming().baud; when
// more than one answers at once the answers collide and the line carries the bitwise AND of
// the overlapping bytes, as on a shared bus where a 0 bit dominates.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Meter.h"

namespace vkp::cli::test {

class MeterBus {
 public:
  void Add(std::shared_ptr<sim::Meter> meter);
  // The bytes on the line after one request frame sent at `baud`.
  std::vector<uint8_t> Exchange(const uint8_t* frame, std::size_t size, uint32_t baud);

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<sim::Meter>> meters_;
};

// Length of the request at the start of `bytes`: 0 while incomplete, SIZE_MAX for bytes that
// start no request the meters know.
std::size_t RequestLength(const std::vector<uint8_t>& bytes);

// The port name "sim" opens the bus in this process (until UninstallInProcessMeter).
void InstallInProcessBus(const std::shared_ptr<MeterBus>& bus);

// The bus behind a pseudo-terminal; the baud rate is the one the client set on its end.
class PtyBusLine {
 public:
  explicit PtyBusLine(std::shared_ptr<MeterBus> bus);
  ~PtyBusLine();
  PtyBusLine(const PtyBusLine&) = delete;
  PtyBusLine& operator=(const PtyBusLine&) = delete;

  bool Ok() const { return master_ >= 0; }
  const std::string& Path() const { return path_; }

 private:
  void Run();
  void Serve(std::vector<uint8_t>& pending);

  std::shared_ptr<MeterBus> bus_;
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace vkp::cli::test

// Simulated ВКП-ЗРН meter: the register set, identifier, address, faults and counters behind
// every link (pseudo-terminal, TCP, in process). Thread-safe: links and tests may call it from
// any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vkp::sim {

using SteadyClock = std::chrono::steady_clock;

// Registers the meter holds; anything else gets exception 2.
inline constexpr uint16_t kConfigFirst = 0;
inline constexpr uint16_t kConfigCount = 480;
inline constexpr uint16_t kSignatureFirst = 1120;
inline constexpr uint16_t kSignatureCount = 8;
inline constexpr uint16_t kSerialFirst = 1131;
inline constexpr uint16_t kSerialCount = 2;
inline constexpr uint16_t kIntegratorFirst = 1000;  // live, see Device.h
inline constexpr uint16_t kIntegratorCount = 12;

inline constexpr const char* kDefaultIdentifier = "VKP-ZRN v1.23\r\n";

// Misbehaviour on request. Each applies to the answers of the next N requests addressed to
// the meter (or to all of them), counted per kind.
enum class Fault : uint8_t {
  kSilence,   // no answer at all
  kPartial,   // only the first `param` bytes of the answer
  kBadCrc,    // the CRC of the answer is damaged
  kLate,      // the answer starts `param` ms late
  kGarbage,   // `param` bytes of garbage before the answer
  kDropLink,  // the link is closed instead of answering
  kShort,     // a well-formed function-3 answer carrying `param` registers fewer than asked
};
inline constexpr int kFaultKinds = 7;
inline constexpr int kEveryRequest = -1;

// What the meter puts on the line for one request.
struct Answer {
  std::vector<uint8_t> bytes;  // empty: nothing is sent
  uint32_t delay_ms = 0;       // extra wait before the first byte
  bool drop_link = false;      // close the link instead of sending
};

struct Counters {
  uint64_t fn3 = 0;              // function 3 requests addressed to the meter with a good CRC
  uint64_t fn16 = 0;             // function 16, likewise
  uint64_t fn17 = 0;             // function 17, likewise
  uint64_t exceptions = 0;       // exception replies built
  uint64_t bad_crc = 0;          // frames skipped for a bad CRC
  uint64_t other_address = 0;    // good frames for another address (ignored)
  uint64_t garbage = 0;          // runs of bytes that started no request (ignored)
  uint64_t partial_dropped = 0;  // incomplete requests dropped after a silence
  uint64_t saves_failed = 0;     // state-file saves that failed
  uint64_t Requests() const { return fn3 + fn16 + fn17; }
};

struct LineTiming {
  uint32_t baud = 9600;          // bytes leave at 10 bit times each
  uint32_t turnaround_ms = 0;    // wait between the end of a request and the first reply byte
  bool pace_in_process = false;  // the in-process link follows the line timing too
};

class Meter {
 public:
  // The starting configuration (a "Подача" system, see StartConfig.h), the clock at the PC's
  // local time, address 0, identifier kDefaultIdentifier.
  Meter();
  ~Meter();
  Meter(const Meter&) = delete;
  Meter& operator=(const Meter&) = delete;

  void SetAddress(uint8_t address);  // 0..247, others ignored; requests to 0 are always answered
  uint8_t Address() const;
  void SetIdentifier(std::string_view utf8);  // sent as Windows-1251, at most 240 bytes
  std::string Identifier() const;             // UTF-8
  void SetLineTiming(const LineTiming& timing);
  LineTiming GetLineTiming() const;

  // Register access as the wire sees it: live values included, side effects of writes applied
  // (clock set, integrator reset, state saved). nullopt / false when a register is not held.
  std::optional<std::vector<uint16_t>> ReadRegisters(uint16_t first, uint16_t count);
  bool WriteRegisters(uint16_t first, const std::vector<uint16_t>& values);
  std::optional<uint16_t> Register(uint16_t r);
  bool SetRegister(uint16_t r, uint16_t value);
  // 32-bit values over two registers, most significant register first.
  std::optional<float> Float(uint16_t r);
  bool SetFloat(uint16_t r, float value);
  std::optional<int32_t> Int32(uint16_t r);
  bool SetInt32(uint16_t r, int32_t value);

  void ArmFault(Fault kind, int count = kEveryRequest, uint32_t param = 0);
  void ClearFault(Fault kind);
  void ClearFaults();
  int FaultRemaining(Fault kind) const;  // kEveryRequest, 0 when disarmed, else the count left

  Counters GetCounters() const;
  void ResetCounters();

  // Loads the registers from path when the file exists (false with a reason when it is
  // unreadable or malformed) and saves them there after every accepted write.
  bool UseStateFile(const std::string& path, std::string* error = nullptr);
  bool SaveState(std::string* error = nullptr);

  // Time source of the clock, the integrators and the live readings (tests step it).
  void SetTimeSource(std::function<SteadyClock::time_point()> now);
  // Relative noise of the live measured values (default 2e-4) and the seed of its generator.
  void SetNoise(double relative, uint32_t seed);
  // The bench: the reference resistance on the temperature inputs (0: the nominal resistance
  // of the configured thermometer type, 100 or 500 ohm) and the reference current on the
  // pressure inputs (default 10 mA).
  void SetReferences(double ohms, double milliamps);

  // One complete request frame, CRC included, as the framer delivered it.
  Answer Handle(const uint8_t* frame, std::size_t size);
  // Framing events the links report.
  void CountBadCrc();
  void CountGarbage();
  void CountPartialDropped();

 private:
  struct State;
  mutable std::mutex mutex_;
  std::unique_ptr<State> state_;
};

}  // namespace vkp::sim

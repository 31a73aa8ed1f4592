/*
 * Holds one slot per fault kind, each with a remaining count and a parameter. Apply uses up one
 * request from each armed slot and then changes the reply in a fixed order: silence, link drop,
 * shortened read, bad CRC, partial reply, leading garbage, delay. A slot with a negative count
 * never counts down, so it stays armed for every request.
 */
#include "Faults.h"

#include <algorithm>

#include "Rtu.h"

namespace vkp::sim {
namespace {

constexpr std::size_t Index(Fault kind) {
  return static_cast<std::size_t>(kind);
}
constexpr uint32_t kDefaultGarbage = 4;
constexpr uint32_t kMaxGarbage = 256;

// A function-3 reply rebuilt with `fewer` registers less (none left at the least), with its
// byte count and CRC to match; other replies stay as they are.
std::vector<uint8_t> ShortenRead(std::vector<uint8_t> reply, uint32_t fewer) {
  // Example: 10 registers and fewer = 3 keep 7. The reply is cut to 17 bytes with byte count 14,
  // and the new CRC makes it 19.
  if (reply.size() < 5 || reply[1] != rtu::kReadHolding) return reply;
  const uint32_t registers = reply[2] / 2u;
  const uint32_t keep = registers > fewer ? registers - fewer : 0;
  reply.resize(3 + 2 * keep);
  reply[2] = static_cast<uint8_t>(2 * keep);
  rtu::AppendCrc(reply);
  return reply;
}

}  // namespace

void FaultSet::Arm(Fault kind, int count, uint32_t param) {
  // A count below kEveryRequest becomes 0, which disarms the slot.
  if (count < kEveryRequest) count = 0;
  slots_[Index(kind)] = Slot{count, param};
}

void FaultSet::Clear(Fault kind) {
  slots_[Index(kind)] = Slot{};
}

void FaultSet::ClearAll() {
  slots_.fill(Slot{});
}

int FaultSet::Remaining(Fault kind) const {
  return slots_[Index(kind)].remaining;
}

Answer FaultSet::Apply(std::vector<uint8_t> reply) {
  std::array<bool, kFaultKinds> on{};
  std::array<uint32_t, kFaultKinds> param{};
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    Slot& slot = slots_[i];
    // Every armed slot is used up here, even when silence or a drop then hides the other faults.
    if (slot.remaining == 0) continue;
    on[i] = true;
    param[i] = slot.param;
    if (slot.remaining > 0) --slot.remaining;
  }
  Answer answer;
  if (on[Index(Fault::kSilence)]) return answer;
  if (on[Index(Fault::kDropLink)]) {
    answer.drop_link = true;
    return answer;
  }
  if (on[Index(Fault::kShort)]) reply = ShortenRead(std::move(reply), param[Index(Fault::kShort)]);
  // Runs after shortening, so the freshly appended CRC is the one that gets corrupted.
  if (on[Index(Fault::kBadCrc)] && reply.size() >= 2) {
    reply[reply.size() - 2] ^= 0xFF;
    reply[reply.size() - 1] ^= 0xFF;
  }
  if (on[Index(Fault::kPartial)]) {
    const uint32_t keep = param[Index(Fault::kPartial)];
    // With param 0 an 8-byte reply keeps 4 bytes; with param 20 it keeps all 8, since the cut
    // never lengthens the reply.
    reply.resize(std::min<std::size_t>(reply.size(), keep == 0 ? reply.size() / 2 : keep));
  }
  if (on[Index(Fault::kGarbage)]) {
    const uint32_t count = param[Index(Fault::kGarbage)];
    // A count of 0 means 4 bytes and counts are capped at 256; the garbage goes before the reply.
    std::vector<uint8_t> bytes =
        GarbageBytes(count == 0 ? kDefaultGarbage : std::min(count, kMaxGarbage));
    bytes.insert(bytes.end(), reply.begin(), reply.end());
    reply = std::move(bytes);
  }
  if (on[Index(Fault::kLate)]) answer.delay_ms = param[Index(Fault::kLate)];
  answer.bytes = std::move(reply);
  return answer;
}

std::vector<uint8_t> GarbageBytes(std::size_t count) {
  static constexpr uint8_t kPattern[] = {0xFF, 0x00, 0xAA, 0x55};
  std::vector<uint8_t> bytes(count);
  for (std::size_t i = 0; i < count; ++i)
    bytes[i] = kPattern[i % 4];
  return bytes;
}

}  // namespace vkp::sim

// The registers the meter holds and their file form.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vkp::sim {

// What the meter keeps besides its registers.
struct DeviceState {
  int64_t clock_offset_s = 0;  // meter clock minus the PC's local clock
  int64_t integrating_ms = 0;  // time since the integrators were reset
};

class RegisterBank {
 public:
  using Values = std::array<uint16_t, 502>;

  // True when first .. first + count - 1 lie inside one area the meter holds.
  static bool Holds(uint16_t first, uint16_t count);

  uint16_t Get(uint16_t r) const;  // 0 for a register not held
  void Set(uint16_t r, uint16_t value);

  // The file form: a header, every held register high byte first, then the device state.
  std::vector<uint8_t> Serialize(const DeviceState& device) const;
  // Replaces the registers from a file's bytes; false with a reason when they are malformed.
  bool Deserialize(const std::vector<uint8_t>& bytes, DeviceState* device, std::string* error);

 private:
  static std::optional<std::size_t> Slot(uint16_t r);
  Values values_{};
};

// Whole-file helpers. WriteFileAtomic writes a temporary file beside path and renames it.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path, std::string* error);
bool WriteFileAtomic(const std::string& path, const std::vector<uint8_t>& bytes,
                     std::string* error);

}  // namespace vkp::sim

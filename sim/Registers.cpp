/*
 * Keeps the meter's held registers in one flat array. kAreas maps each area of register numbers to
 * consecutive slots, so Slot translates a register number, and Get and Set ignore registers
 * outside every area. Serialize and Deserialize build and check a file of fixed size. That file
 * holds a magic header, then every slot big-endian, then the clock offset and integrating time as
 * 8-byte big-endian values. ReadWholeFile and WriteFileAtomic move those bytes to and from disk;
 * the writer goes through a temporary file that is renamed over the target.
 */
#include "Registers.h"

#ifndef _WIN32
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "Meter.h"

namespace vkp::sim {
namespace {

// One run of registers and the index of its first slot; the slots of each area follow those of the
// one before.
struct Area {
  uint16_t first;
  uint16_t count;
  std::size_t slot;
};

constexpr Area kAreas[] = {
    {kConfigFirst, kConfigCount, 0},
    {kSignatureFirst, kSignatureCount, kConfigCount},
    {kSerialFirst, kSerialCount, kConfigCount + kSignatureCount},
    {kIntegratorFirst, kIntegratorCount, kConfigCount + kSignatureCount + kSerialCount},
};

constexpr char kMagic[8] = {'V', 'K', 'P', 'S', 'I', 'M', '1', '\n'};
// Two bytes per slot: 502 slots take 1004 bytes.
constexpr std::size_t kRegisterBytes = 2 * std::size(RegisterBank::Values{});
// The 16 bytes are the two int64 fields of DeviceState: 8 + 1004 + 16 = 1028.
constexpr std::size_t kFileSize = sizeof(kMagic) + kRegisterBytes + 16;
// Reading stops past this size, and such a file then fails the exact-size check in Deserialize.
constexpr long kMaxFileSize = 1 << 16;

void PutI64(std::vector<uint8_t>& out, int64_t value) {
  const auto bits = static_cast<uint64_t>(value);
  // Most significant byte first, matching GetI64.
  for (int shift = 56; shift >= 0; shift -= 8)
    out.push_back(static_cast<uint8_t>(bits >> shift));
}

int64_t GetI64(const uint8_t* p) {
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i)
    bits = bits << 8 | p[i];
  return static_cast<int64_t>(bits);
}

std::string ErrnoText(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

}  // namespace

bool RegisterBank::Holds(uint16_t first, uint16_t count) {
  if (count == 0) return false;
  for (const Area& area : kAreas) {
    // The whole range must fit one area, so a span that crosses from one held area into the next
    // is refused. The sum is computed in int, so it cannot wrap at 65535.
    if (first >= area.first && first + count <= area.first + area.count) return true;
  }
  return false;
}

std::optional<std::size_t> RegisterBank::Slot(uint16_t r) {
  for (const Area& area : kAreas) {
    // Example: register area.first + 3 maps to slot area.slot + 3.
    if (r >= area.first && r < area.first + area.count) return area.slot + (r - area.first);
  }
  return std::nullopt;
}

uint16_t RegisterBank::Get(uint16_t r) const {
  const auto slot = Slot(r);
  return slot ? values_[*slot] : 0;
}

void RegisterBank::Set(uint16_t r, uint16_t value) {
  if (const auto slot = Slot(r)) values_[*slot] = value;
}

std::vector<uint8_t> RegisterBank::Serialize(const DeviceState& device) const {
  std::vector<uint8_t> bytes(kMagic, kMagic + sizeof(kMagic));
  for (uint16_t v : values_) {
    bytes.push_back(static_cast<uint8_t>(v >> 8));
    bytes.push_back(static_cast<uint8_t>(v & 0xFF));
  }
  PutI64(bytes, device.clock_offset_s);
  PutI64(bytes, device.integrating_ms);
  return bytes;
}

bool RegisterBank::Deserialize(const std::vector<uint8_t>& bytes, DeviceState* device,
                               std::string* error) {
  // Wrong size or header is refused before any register is touched, so a failed call leaves the
  // bank unchanged.
  if (bytes.size() != kFileSize || std::memcmp(bytes.data(), kMagic, sizeof(kMagic)) != 0) {
    if (error) *error = "not a simulated-meter state file";
    return false;
  }
  const uint8_t* p = bytes.data() + sizeof(kMagic);
  for (uint16_t& v : values_) {
    v = static_cast<uint16_t>(p[0] << 8 | p[1]);
    p += 2;
  }
  // With device null only the registers are replaced.
  if (device) {
    device->clock_offset_s = GetI64(p);
    device->integrating_ms = GetI64(p + 8);
  }
  return true;
}

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path, std::string* error) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    if (error) *error = ErrnoText("cannot open", path);
    return std::nullopt;
  }
  std::vector<uint8_t> bytes;
  uint8_t chunk[4096];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0) {
    bytes.insert(bytes.end(), chunk, chunk + got);
    if (bytes.size() > static_cast<std::size_t>(kMaxFileSize)) break;
  }
  // ferror tells a read error apart from the normal end of file.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    if (error) *error = "cannot read " + path;
    return std::nullopt;
  }
  return bytes;
}

bool WriteFileAtomic(const std::string& path, const std::vector<uint8_t>& bytes,
                     std::string* error) {
  // The temporary file sits beside path, so the rename stays within one directory.
  const std::string temp = path + ".tmp";
  FILE* file = std::fopen(temp.c_str(), "wb");
  if (!file) {
    if (error) *error = ErrnoText("cannot create", temp);
    return false;
  }
  bool ok =
      std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0;
#ifndef _WIN32
  // fsync runs before the rename, so the data is on disk before the name points to it.
  ok = ok && ::fsync(::fileno(file)) == 0;
#endif
  if (!ok && error) *error = ErrnoText("cannot write", temp);
  // fclose runs even after a failed write, and its own failure also fails the call.
  ok = (std::fclose(file) == 0) && ok;
  std::error_code ec;
  if (ok) std::filesystem::rename(temp, path, ec);
  if (ok && ec) {
    if (error) *error = "cannot rename to " + path + ": " + ec.message();
    ok = false;
  }
  // On any failure the temporary file is removed and path is left as it was.
  if (!ok) std::filesystem::remove(temp, ec);
  return ok;
}

}  // namespace vkp::sim

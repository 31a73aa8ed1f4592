/*
 * Implements the meter's requests on top of the Modbus master's ReadRegisters and WriteRegisters:
 * 32-bit values are read as two registers in big-endian order, and calibration slots are picked by
 * index from register tables that both channels share. SetSignature prepares the 8 wire bytes and
 * switches EWrite, which gates every later write; ClbWriteSignature stamps them once with the
 * clock's local time until ClearSignature.
 */
#include "zmkDlx1204.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace zmk {
namespace {

// BCD of a clock field; values outside 0..99 give 0xFF like ByteToBCD.
uint8_t Bcd(int value) {
  return (value < 0 || value > 99) ? 0xFF : ByteToBCD(static_cast<uint8_t>(value));
}

// The channel only gates the call; the register comes from the index alone.
bool ValidSlot(uint8_t channel, uint8_t index) {
  return (channel == 1 || channel == 2) && index <= 9;
}

}  // namespace

const std::array<float, 10> TzmkDlx1204::kDefaults = {
    0.0f, std::bit_cast<float>(0x34200000u), 0.001f, 0.0025f, 0.005f, 0.01f, 0.02f, 0.04f, 0.1f,
    0.5f};

void TzmkDlx1204::SetSignature(const std::string& text) {
  // Set even for short text, so ClbWriteSignature then fails on the length check.
  signature_set_ = true;
  // One Windows-1251 byte per character, so byte counts are character counts.
  const std::string wire = Utf8ToCp1251(text);
  if (wire.size() < 8) {
    signature_.clear();
    signature_wire_.clear();
    return;
  }
  signature_wire_ = wire.substr(0, 8);
  signature_ = Cp1251ToUtf8(signature_wire_);
  // With EWrite off, WriteRegisters reports success without sending, so later writes, the stamp
  // included, leave the meter as it is.
  SetEWrite(signature_wire_.compare(4, 4, "6294") != 0);
}

bool TzmkDlx1204::ClbWriteSignature() {
  if (!signature_set_ || signature_wire_.size() < 8) return false;
  if (signature_written_) return true;
  // Bytes 8 and 9 stay zero; the date and time start at byte 10.
  uint8_t record[2 * kSignatureRegisters] = {};
  for (int i = 0; i < 8; ++i)
    record[i] = static_cast<uint8_t>(signature_wire_[i]);
  const LocalDateTime now = clock_();
  // Years map to 0..99 even when negative: 2024 gives 0x24, and -1 gives 99, so 0x99.
  record[10] = Bcd(((now.year % 100) + 100) % 100);
  record[11] = Bcd(now.month);
  record[12] = Bcd(now.day);
  record[13] = Bcd(now.hour);
  record[14] = Bcd(now.minute);
  record[15] = Bcd(now.second);
  WriteRegisters(kSignatureRegister, kSignatureRegisters, record);
  // A failed write leaves signature_written_ false, so the next call tries again.
  if (LastError() != kErrOk) return false;
  signature_written_ = true;
  return true;
}

void TzmkDlx1204::GetDeviceNumber(std::string& text) {
  uint8_t b[4] = {};
  text.clear();
  if (!ReadValue(kRegDeviceNumber, b)) return;
  char digits[16];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, LoadBE32(b));
  text = ec == std::errc{} ? std::string(digits, end) : std::string("error");
}

void TzmkDlx1204::GetSoftVer(std::string& text) {
  uint8_t b[2] = {};
  text.clear();
  if (!ReadRegisters(kRegSoftVer, 1, b, sizeof b)) return;
  char out[16];
  // The major and minor bytes each print with at least two digits: 3 and 7 give "03.07".
  std::snprintf(out, sizeof out, "%.02d.%.02d", b[0], b[1]);
  text = out;
}

float TzmkDlx1204::ClbReadSFR(uint8_t channel) {
  return ReadSingle(channel, kRegSfr, true);
}
float TzmkDlx1204::ClbReadG(uint8_t channel) {
  return ReadSingle(channel, kRegG, false);
}
float TzmkDlx1204::ClbReadGmax(uint8_t channel) {
  return ReadSingle(channel, kRegGmax, false);
}

bool TzmkDlx1204::ClbReadK(uint8_t channel, uint8_t index, float& value) {
  return ReadCalibration(Set::kK, channel, index, value);
}

bool TzmkDlx1204::ClbReadObr(uint8_t channel, uint8_t index, float& value) {
  return ReadCalibration(Set::kObr, channel, index, value);
}

bool TzmkDlx1204::ClbWriteK(uint8_t channel, uint8_t index, float value) {
  return WriteCalibration(Set::kK, channel, index, value);
}

bool TzmkDlx1204::ClbWriteObr(uint8_t channel, uint8_t index, float value) {
  return WriteCalibration(Set::kObr, channel, index, value);
}

void TzmkDlx1204::ResetK() {
  for (uint8_t i = 0; i <= 9; ++i)
    ClbWriteK(1, i, kDefaults[i]);
  for (uint8_t i = 2; i <= 9; ++i)
    ClbWriteObr(1, i, kDefaults[i]);
}

void TzmkDlx1204::SetClock(LocalClock clock) {
  clock_ = clock ? std::move(clock) : LocalClock(NowLocal);
}

bool TzmkDlx1204::ReadValue(uint16_t first, uint8_t (&bytes)[4]) {
  return ReadRegisters(first, 2, bytes, sizeof bytes);
}

float TzmkDlx1204::ReadSingle(uint8_t channel, uint16_t first, bool integer) {
  uint8_t b[4] = {};
  // A channel other than 1 or 2 gives 0.0f without touching the bus, as does a failed read.
  if (channel != 1 && channel != 2) return 0.0f;
  if (!ReadValue(first, b)) return 0.0f;
  const uint32_t raw = LoadBE32(b);
  // Integer readings are signed, so raw 0xFFFFFFFF gives -1.0f; the others are the float bits as
  // read.
  return integer ? static_cast<float>(static_cast<int32_t>(raw)) : std::bit_cast<float>(raw);
}

bool TzmkDlx1204::ReadCalibration(Set set, uint8_t channel, uint8_t index, float& value) {
  if (!ValidSlot(channel, index)) return false;
  const uint16_t reg = (set == Set::kK ? kKRegisters : kObrRegisters)[index];
  uint8_t b[4] = {};
  if (!ReadValue(reg, b)) {
    // Only a failed read zeroes value; an invalid slot leaves it untouched.
    value = 0.0f;
    return false;
  }
  // Index 0 is one register, read together with its neighbour: K takes the first register as
  // int16, Obr only its low byte as int8, so bytes 0x00 0x80 give 128 for K and -128 for Obr.
  if (index > 0)
    value = std::bit_cast<float>(LoadBE32(b));
  else if (set == Set::kK)
    value = static_cast<int16_t>((b[0] << 8) | b[1]);
  else
    value = static_cast<int8_t>(b[1]);
  return true;
}

bool TzmkDlx1204::WriteCalibration(Set set, uint8_t channel, uint8_t index, float value) {
  if (!ValidSlot(channel, index)) return false;
  const uint16_t reg = (set == Set::kK ? kKRegisters : kObrRegisters)[index];
  if (index > 0) {
    uint8_t b[4];
    StoreBE32(std::bit_cast<uint32_t>(value), b);
    return WriteRegisters(reg, 2, b);
  }
  // The register holds a signed 16-bit integer: truncate toward zero, saturate at its range.
  if (std::isnan(value)) return false;
  const float t = std::trunc(value);
  // For example 40000.7 saturates to 32767, and -3.9 becomes -3, sent as 0xFF 0xFD.
  const int v = t < -32768.0f ? -32768 : (t > 32767.0f ? 32767 : static_cast<int>(t));
  const uint8_t b[2] = {static_cast<uint8_t>((v >> 8) & 0xFF), static_cast<uint8_t>(v & 0xFF)};
  return WriteRegisters(reg, 1, b);
}

}  // namespace zmk

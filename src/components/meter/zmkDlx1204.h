// The Modbus master specialised for the meter: device number, software version, calibration
// values, the K and Obr calibration sets and the calibration signature.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "MeterRegisters.h"
#include "ZmkUtils.h"
#include "zmkModBusProtocol.h"

namespace zmk {

class TzmkDlx1204 : public TzmkModBusProtocol {
 public:
  // Registers of the calibration sets by index 0..9 (both channels use the same register).
  static constexpr std::array<uint16_t, 10> kKRegisters = {370, 371, 352, 350, 348,
                                                           346, 344, 342, 340, 338};
  static constexpr std::array<uint16_t, 10> kObrRegisters = {370, 371, 368, 366, 364,
                                                             362, 360, 358, 356, 354};
  // Where ClbWriteSignature stores its 16-byte record (8 registers, function 16).
  static constexpr uint16_t kSignatureRegister = 1120;
  static constexpr uint16_t kSignatureRegisters = 8;

  // Calibration defaults written by ResetK.
  static const std::array<float, 10> kDefaults;

  // The calibration signature in UTF-8: exactly 8 characters or empty.
  const std::string& Signature() const { return signature_; }
  // Fewer than 8 characters empty the signature; otherwise the first 8 are kept and EWrite is
  // switched off when characters 5..8 are "6294", on otherwise. A character without a
  // Windows-1251 byte is kept as '?', as it goes on the wire.
  void SetSignature(const std::string& text);
  // Makes the next ClbWriteSignature stamp again.
  void ClearSignature() { signature_written_ = false; }
  // Stamps the signature with the local date and time, once until ClearSignature.
  bool ClbWriteSignature();

  void GetDeviceNumber(std::string& text);
  void GetSoftVer(std::string& text);

  float ClbReadSFR(uint8_t channel);
  float ClbReadG(uint8_t channel);
  float ClbReadGmax(uint8_t channel);

  bool ClbReadK(uint8_t channel, uint8_t index, float& value);
  bool ClbReadObr(uint8_t channel, uint8_t index, float& value);
  bool ClbWriteK(uint8_t channel, uint8_t index, float value);
  bool ClbWriteObr(uint8_t channel, uint8_t index, float value);
  void ResetK();

  // Source of the local time for the signature; an empty clock restores the PC's clock.
  void SetClock(LocalClock clock);

 private:
  enum class Set { kK, kObr };
  bool ReadValue(uint16_t first, uint8_t (&bytes)[4]);
  float ReadSingle(uint8_t channel, uint16_t first, bool integer);
  bool ReadCalibration(Set set, uint8_t channel, uint8_t index, float& value);
  bool WriteCalibration(Set set, uint8_t channel, uint8_t index, float value);

  bool signature_set_ = false;
  bool signature_written_ = false;
  std::string signature_;
  std::string signature_wire_;  // the 8 Windows-1251 bytes of signature_
  LocalClock clock_ = NowLocal;
};

}  // namespace zmk

/*
 * Writes a local time into the clock record of a configuration image as packed BCD, taking the
 * time either directly or once from an injectable clock.
 */
#include "ClockRecord.h"

namespace vkp::config {
namespace {

// Packed BCD of 0..99; other values give 0xFF as ByteToBCD does for 100 and above.
uint8_t Bcd(int value) {
  if (value < 0 || value > 99) return 0xFF;
  return zmk::ByteToBCD(static_cast<uint8_t>(value));
}

}  // namespace

void FillClockRecord(ConfigImage& image, const zmk::LocalDateTime& now) {
  // The double modulo keeps negative inputs inside 0..99 and 0..6: year -1 gives -1 % 100 = -1,
  // then (-1 + 100) % 100 = 99.
  const int year = ((now.year % 100) + 100) % 100;
  const int dow = ((now.day_of_week % 7) + 7) % 7;
  SetByte(image, kClockByte + 1, Bcd(year));
  SetByte(image, kClockByte + 2, Bcd(now.month));
  SetByte(image, kClockByte + 3, Bcd(now.day));
  SetByte(image, kClockByte + 4, static_cast<uint8_t>(dow));
  SetByte(image, kClockByte + 5, Bcd(now.hour));
  SetByte(image, kClockByte + 6, Bcd(now.minute));
  SetByte(image, kClockByte + 7, Bcd(now.second));
}

void FillClockRecord(ConfigImage& image, const zmk::LocalClock& clock) {
  // An empty clock falls back to the PC's current local time.
  FillClockRecord(image, clock ? clock() : zmk::NowLocal());
}

}  // namespace vkp::config

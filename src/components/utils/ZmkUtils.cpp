/*
 * Shared helpers for the meter exchange: a table-driven CRC-16 over a reflected polynomial,
 * big-endian packing of 32-bit values, packed BCD, local clock reads, sleeps, and conversion
 * between Windows-1251 bytes and UTF-8. The CRC and code-page tables are built or fixed at compile
 * time and only read afterwards, so no function keeps mutable state between calls. Text conversion
 * in both directions passes through a code point: Cp1251ToUtf8 maps each byte and appends its
 * UTF-8 form, and Utf8ToCp1251 decodes UTF-8 and looks the code point up in the same high-half
 * table.
 */
#include "ZmkUtils.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace zmk {
namespace {

// Indexed by LastErrorCode; entries 9 and 10 are empty, so LastErrorText gives an empty view for
// them just as it does for codes 11 and above.
constexpr std::array<std::string_view, kLastErrorCount> kLastErrorTexts = {
    "Операция выполнена успешно",
    "Ошибка записи в последовательный порт",
    "Ошибка чтения из последовательного порта",
    "Неверный размер пакета",
    "Неверный сетевой адрес прибора в ответе",
    "Неверная контрольная сумма пакета",
    "Последовательный порт недоступен или не существует",
    "Ошибка целостности пакета данных",
    "Обмен прерван пользователем",
    "",
    "",
};

// Entry i is the CRC register after byte i is shifted right eight times, with 0xA001 xored in
// whenever the bit shifted out is 1; Crc16 can then process a whole byte with one lookup.
constexpr std::array<uint16_t, 256> MakeCrcTable() {
  std::array<uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    auto crc = static_cast<uint16_t>(i);
    for (int bit = 0; bit < 8; ++bit) {
      crc =
          (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    table[i] = crc;
  }
  return table;
}

constexpr std::array<uint16_t, 256> kCrcTable = MakeCrcTable();

// Code points of Windows-1251 bytes 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F.
constexpr std::array<char16_t, 64> kCp1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

// Bytes below 0x80 map to themselves and 0xC0..0xFF map to the contiguous range from U+0410 (0xC1
// gives U+0411), so only 0x80..0xBF need the table.
char32_t Cp1251ToCodePoint(uint8_t b) {
  if (b < 0x80) return b;
  if (b >= 0xC0) return 0x0410 + (b - 0xC0);
  return kCp1251High[b - 0x80];
}

// Writes one, two or three bytes, which covers everything below U+10000 and so every value
// Cp1251ToCodePoint returns; U+0410 gives 0xD0 0x90, since 0x410 >> 6 = 0x10 and 0x410 & 0x3F =
// 0x10.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The inverse of Cp1251ToCodePoint, returning -1 when there is no byte; the high half is searched
// linearly, and U+FFFD is skipped so the unassigned slot never matches.
int CodePointToCp1251(char32_t cp) {
  if (cp < 0x80) return static_cast<int>(cp);
  if (cp >= 0x0410 && cp <= 0x044F) return static_cast<int>(0xC0 + (cp - 0x0410));
  for (std::size_t i = 0; i < kCp1251High.size(); ++i) {
    if (kCp1251High[i] == cp && cp != 0xFFFD) return static_cast<int>(0x80 + i);
  }
  return -1;
}

}  // namespace

const std::array<std::string_view, 12> kDeviceTypeNames = {
    "Нет",       "ВКП-ЗРН",   "ВКП-З",     "ВКП-ЗР",    "ВКП-2",       "ВКП-3",
    "ДЛХ-12.04", "ДЛХ-12.05", "ВКП-ЗРН-М", "ВКП-ЗРН-Т", "ВКП-ЗРН-ГВС", "ВКП-ЗРН-П",
};

const std::array<std::string_view, 12> kDeviceTypeNamesLat = {
    "Нет",       "VKP-ZRN",   "VKP-Z",     "VKP-ZR",    "VKP-2",       "VKP-3",
    "DLX-12.04", "DLX-12.05", "VKP-ZRN-M", "VKP-ZRN-T", "VKP-ZRN-GVS", "VKP-ZRN-P",
};

std::string_view LastErrorText(uint32_t code) {
  return code < kLastErrorTexts.size() ? kLastErrorTexts[code] : std::string_view{};
}

// start carries the register in, so a block split in two gives the same result when the first
// call's return value is passed as start to the second.
uint16_t Crc16(uint16_t start, const uint8_t* block, int length) {
  if (block == nullptr || length <= 0) return start;
  uint16_t crc = start;
  for (int i = 0; i < length; ++i) {
    crc = static_cast<uint16_t>((crc >> 8) ^ kCrcTable[(crc ^ block[i]) & 0xFF]);
  }
  return crc;
}

LocalDateTime LocalAt(std::time_t when) {
  std::tm tm{};
#ifdef _WIN32
  // The Windows and POSIX calls take their arguments in opposite order; both fill the caller's tm
  // rather than a shared static buffer.
  localtime_s(&tm, &when);
#else
  localtime_r(&when, &tm);
#endif
  // tm counts years from 1900 and months from 0, hence the offsets; tm_wday already uses 0 =
  // Sunday.
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
          tm.tm_min,         tm.tm_sec,     tm.tm_wday};
}

LocalDateTime NowLocal() {
  return LocalAt(std::time(nullptr));
}

void DelayMs(uint32_t ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void SwapBytes4(uint8_t* bytes) {
  std::swap(bytes[0], bytes[3]);
  std::swap(bytes[1], bytes[2]);
}

uint32_t LoadBE32(const uint8_t* bytes) {
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
         uint32_t{bytes[3]};
}

void StoreBE32(uint32_t value, uint8_t* bytes) {
  for (int i = 0; i < 4; ++i)
    bytes[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// The tens go in the high nibble and the units in the low one, so 47 gives 0x47.
uint8_t ByteToBCD(uint8_t value) {
  if (value > 99) return 0xFF;
  return static_cast<uint8_t>(((value / 10) << 4) | (value % 10));
}

std::string Cp1251ToUtf8(std::string_view bytes) {
  std::string out;
  // Two bytes per input byte fits Cyrillic exactly; ASCII needs less, and the three-byte
  // punctuation can grow the string.
  out.reserve(bytes.size() * 2);
  for (char c : bytes)
    AppendUtf8(out, Cp1251ToCodePoint(static_cast<uint8_t>(c)));
  return out;
}

std::string Utf8ToCp1251(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<uint8_t>(text[i]);
    char32_t cp = 0;
    std::size_t len = 1;
    if (lead < 0x80) {
      cp = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      cp = lead & 0x1F;
      len = 2;
    } else if ((lead & 0xF0) == 0xE0) {
      cp = lead & 0x0F;
      len = 3;
    } else if ((lead & 0xF8) == 0xF0) {
      cp = lead & 0x07;
      len = 4;
    } else {
      // A lone continuation byte or an invalid lead becomes one '?', and decoding resumes at the
      // next byte.
      out += '?';
      ++i;
      continue;
    }
    // A sequence cut off by the end of the text yields a single '?' and ends the output.
    if (i + len > text.size()) {
      out += '?';
      break;
    }
    bool valid = true;
    for (std::size_t k = 1; k < len; ++k) {
      const auto cont = static_cast<uint8_t>(text[i + k]);
      if ((cont & 0xC0) != 0x80) valid = false;
      cp = (cp << 6) | (cont & 0x3F);
    }
    const int b = valid ? CodePointToCp1251(cp) : -1;
    out += b < 0 ? '?' : static_cast<char>(b);
    // After a bad continuation byte only the lead is consumed, so that byte is examined again as a
    // possible lead.
    i += valid ? len : 1;
  }
  return out;
}

}  // namespace zmk

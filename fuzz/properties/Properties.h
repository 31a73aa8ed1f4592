// The properties the fuzz targets check, one function per target. Each takes one input as
// libFuzzer hands it and returns an empty text when the property holds, otherwise what broke.
// The fuzz targets abort on a violation; the unit tests replay the seed corpora and every
// saved finding through the same functions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vkp::fuzz {

// Modbus master, functions 3, 16 and 17, against a line that answers with the input's bytes:
// a call that succeeds was answered by a reply to its request and filled exactly the caller's
// bytes; a call that fails leaves the caller's buffer as it was.
std::string CheckMaster(const uint8_t* data, std::size_t size);

// A .cx4 file: load, the editor both ways, `vkpcfg show` and `diff`: the JSON parses, the text
// is UTF-8, and the editor changes no byte outside the fields it writes.
std::string CheckConfig(const uint8_t* data, std::size_t size);

// settings.ini: a write changes only the line of its key (or adds its line, or its section at
// the end), every other value reads as before, and the written value reads back.
std::string CheckSettings(const uint8_t* data, std::size_t size);

// The simulated meter: the framer passes only whole requests with a good CRC, and every reply
// is a well-formed answer to its request (CRC, address, function or exception, lengths).
std::string CheckMeter(const uint8_t* data, std::size_t size);

struct Target {
  std::string_view name;  // also the folder of its seeds and findings
  std::string (*check)(const uint8_t* data, std::size_t size);
};

inline constexpr std::array<Target, 4> kTargets = {{
    {"master", CheckMaster},
    {"config", CheckConfig},
    {"settings", CheckSettings},
    {"meter", CheckMeter},
}};

// Prints the violation and aborts, so that libFuzzer saves the input.
void Enforce(const std::string& violation);

}  // namespace vkp::fuzz

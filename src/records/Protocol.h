// The commissioning protocol: the configuration an editor holds, grouped as the window shows
// it, with the meter's identity, the date and time, the meter's clock against the PC's when it
// was read from a meter, the configuration checksum and lines for the signatures. Built as HTML
// (A4, Russian); the window prints the same HTML into a PDF.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ConfigImage.h"
#include "Editor.h"
#include "Stamp.h"
#include "ZmkUtils.h"

namespace vkp::records {

inline constexpr std::string_view kProtocolTitle = "Протокол конфигурации вычислителя ВКП-ЗРН";

struct ProtocolSource {
  const editor::Editor& editor;      // what the protocol lists
  const config::ConfigImage& image;  // the image behind it: checksum, meter clock
  std::string identifier;            // the meter's identifier; "" when not read from a meter
  std::string origin;                // where the configuration came from, one line
  journal::Stamp created;            // date and time of the protocol
  // The PC's local time when the image was read from the meter; the clock record of the image
  // is the meter's clock at that moment. Nothing for a file.
  std::optional<zmk::LocalDateTime> read_time;
};

// "Прибор: COM3, 57600 бит/с, адрес 1".
std::string MeterOrigin(std::string_view port, uint32_t speed, int address);
// "Файл: 231117-2026-03-01@09-05-07.cx4".
std::string FileOrigin(std::string_view file_name);

// The software version as the editor shows it ("1.23"; "" before any).
std::string VersionText(const editor::Editor& editor);

// "01.03.2026 09:05:07" of the image's clock record; nullopt when it holds no valid time.
std::optional<std::string> MeterClockText(const config::ConfigImage& image);
// Meter clock minus PC time in seconds; nullopt when the record holds no valid time.
std::optional<long long> ClockOffsetSeconds(const config::ConfigImage& image,
                                            const zmk::LocalDateTime& pc);

// The whole document, UTF-8 HTML that QTextDocument renders.
std::string ProtocolHtml(const ProtocolSource& source);

// Text for HTML: &, <, >, " escaped.
std::string HtmlEscaped(std::string_view text);

}  // namespace vkp::records

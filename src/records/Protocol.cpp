/*
 * Builds the commissioning protocol as one HTML string: an identity table, then the editor's rows
 * regrouped into a heading and a table per top-level panel, then signature lines. The meter's
 * clock is decoded from BCD bytes of the image's clock record and compared with the PC time of the
 * read. A record that does not decode shows a placeholder and drops the offset row instead of
 * failing. Every text taken from the editor or the source passes through HtmlEscaped.
 */
#include "Protocol.h"

#include <chrono>
#include <cstdio>

#include "Checksum.h"
#include "EditorTable.h"

namespace vkp::records {
namespace {

std::string DateTimeText(const zmk::LocalDateTime& t) {
  char text[32];
  // Day first: 1 March 2026 09:05:07 gives 01.03.2026 09:05:07.
  std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d", t.day, t.month, t.year, t.hour,
                t.minute, t.second);
  return text;
}

// Each nibble is one decimal digit: 0x59 gives 59, 0x5A fails on its low nibble, and 0x13 with max
// 12 fails because 13 > 12.
std::optional<int> Bcd(uint8_t byte, int max) {
  const int high = byte >> 4;
  const int low = byte & 0x0F;
  if (high > 9 || low > 9 || high * 10 + low > max) return std::nullopt;
  return high * 10 + low;
}

std::optional<zmk::LocalDateTime> MeterClock(const config::ConfigImage& image) {
  // The record is read at fixed offsets from kClockByte: 1 year, 2 month, 3 day, 5 hour, 6 minute,
  // 7 second; byte 4 is passed through unchecked as the last field.
  const auto at = [&image](std::size_t i, int max) {
    return Bcd(image[config::kClockByte + i], max);
  };
  const auto year = at(1, 99), month = at(2, 12), day = at(3, 31);
  const auto hour = at(5, 23), minute = at(6, 59), second = at(7, 59);
  // Bcd admits 0, so a zero month or day is refused here; a year of 26 becomes 2026.
  if (!year || !month || !day || !hour || !minute || !second || *month == 0 || *day == 0) {
    return std::nullopt;
  }
  return zmk::LocalDateTime{
      2000 + *year, *month, *day, *hour, *minute, *second, image[config::kClockByte + 4]};
}

long long Seconds(const zmk::LocalDateTime& t) {
  using namespace std::chrono;
  const sys_days days = year_month_day{year{t.year}, month{static_cast<unsigned>(t.month)},
                                       day{static_cast<unsigned>(t.day)}};
  // Days since 1970-01-01 times 86400, plus the time of day; only differences of two results are
  // used.
  return days.time_since_epoch().count() * 86400LL + t.hour * 3600LL + t.minute * 60LL + t.second;
}

std::string OffsetText(long long seconds) {
  // Positive means the meter is ahead: meter 09:05:10 against PC 09:05:07 gives 3, shown as ahead
  // by 3 s; −3 would read as behind by 3 s.
  if (seconds == 0) return "часы прибора идут точно";
  const long long magnitude = seconds < 0 ? -seconds : seconds;
  char text[96];
  std::snprintf(text, sizeof text, "часы прибора %s на %lld с", seconds < 0 ? "отстают" : "спешат",
                magnitude);
  return text;
}

void Row(std::string& html, std::string_view label, std::string_view value) {
  html += "<tr><td width=\"45%\">" + HtmlEscaped(label) + "</td><td>" + HtmlEscaped(value) +
          "</td></tr>\n";
}

void IdentityTable(std::string& html, const ProtocolSource& s) {
  html += "<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"100%\">\n";
  Row(html, "Идентификатор прибора", s.identifier.empty() ? "—" : s.identifier);
  Row(html, "Заводской номер", s.editor.EDevNum.Text());
  Row(html, "Версия ПО", VersionText(s.editor));
  Row(html, "Источник конфигурации", s.origin);
  Row(html, "Дата и время протокола", journal::StampText(s.created));
  // Clock rows appear only for an image read from a meter; the offset row also needs a record that
  // decodes.
  if (s.read_time) {
    const auto meter = MeterClockText(s.image);
    const auto offset = ClockOffsetSeconds(s.image, *s.read_time);
    Row(html, "Часы прибора при чтении", meter ? *meter : "нет достоверного времени");
    Row(html, "Часы компьютера при чтении", DateTimeText(*s.read_time));
    if (offset) Row(html, "Расхождение часов", OffsetText(*offset));
  }
  Row(html, "Контрольная сумма (CRC-32)", config::ChecksumText(s.image));
  html += "</table>\n";
}

void ConfigurationTables(std::string& html, const editor::Editor& editor) {
  bool open = false;
  bool panel = false;  // rows before the first panel (the version label) are in the identity
  const auto close = [&] {
    if (open) html += "</table>\n";
    open = false;
  };
  for (const editor::TableRow& row : editor::EditorRows(editor)) {
    // A top-level heading closes the open table and starts a new section; its table opens only at
    // the first row that follows, so a panel with no rows leaves no empty table.
    if (row.heading && row.level == 0) {
      panel = true;
      close();
      html += "<h3>" + HtmlEscaped(editor::Trimmed(row.label)) + "</h3>\n";
      continue;
    }
    if (!panel) continue;
    if (!open) {
      html += "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\" width=\"100%\">\n";
      open = true;
    }
    if (row.heading) {
      html += "<tr><td colspan=\"2\"><b>" + HtmlEscaped(editor::Trimmed(row.label)) +
              "</b></td></tr>\n";
    } else {
      // Rows of level 2 and deeper are indented by three spaces in the label cell.
      const std::string indent = row.level >= 2 ? "&nbsp;&nbsp;&nbsp;" : "";
      html += "<tr><td width=\"45%\">" + indent + HtmlEscaped(editor::Trimmed(row.label)) +
              "</td><td>" + HtmlEscaped(row.value) + "</td></tr>\n";
    }
  }
  close();
}

void Signatures(std::string& html) {
  html += "<p>&nbsp;</p>\n<table width=\"100%\" cellpadding=\"6\">\n";
  for (const char* who : {"Инженер", "Представитель заказчика"}) {
    html += std::string("<tr><td width=\"35%\">") + who +
            "</td><td>____________________ / ____________________ /</td></tr>\n"
            "<tr><td></td><td><small>подпись&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;"
            "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;расшифровка</small></td></tr>\n";
  }
  html += "<tr><td>Дата</td><td>«____» ______________ 20___ г.</td></tr>\n</table>\n";
}

}  // namespace

std::string MeterOrigin(std::string_view port, uint32_t speed, int address) {
  return "Прибор: " + std::string(port) + ", " + std::to_string(speed) + " бит/с, адрес " +
         std::to_string(address);
}

std::string FileOrigin(std::string_view file_name) {
  return "Файл: " + std::string(file_name);
}

std::string VersionText(const editor::Editor& editor) {
  const std::string& caption = editor.L_POver.Caption();
  const std::size_t colon = caption.find(": ");
  // Takes the text after the first ": ", trimmed: a caption "X: 1.23" gives "1.23", and a caption
  // without ": " gives "".
  return colon == std::string::npos ? std::string() : editor::Trimmed(caption.substr(colon + 2));
}

std::optional<std::string> MeterClockText(const config::ConfigImage& image) {
  const auto clock = MeterClock(image);
  if (!clock) return std::nullopt;
  return DateTimeText(*clock);
}

std::optional<long long> ClockOffsetSeconds(const config::ConfigImage& image,
                                            const zmk::LocalDateTime& pc) {
  const auto clock = MeterClock(image);
  if (!clock) return std::nullopt;
  return Seconds(*clock) - Seconds(pc);
}

// The apostrophe is kept as it is; the document puts escaped text only between tags.
std::string HtmlEscaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string ProtocolHtml(const ProtocolSource& source) {
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"ru\"><head><meta charset=\"utf-8\">\n<title>" +
      std::string(kProtocolTitle) +
      "</title>\n<style>@page { size: A4; margin: 15mm; } body { font-family: 'DejaVu Sans', "
      "sans-serif; font-size: 9pt; } h2 { font-size: 13pt; } h3 { font-size: 10pt; "
      "margin-bottom: 2pt; } table { border-collapse: collapse; }</style>\n</head><body>\n";
  // The title goes into both the head and the centred heading.
  html += "<h2 align=\"center\">" + std::string(kProtocolTitle) + "</h2>\n";
  IdentityTable(html, source);
  ConfigurationTables(html, source.editor);
  Signatures(html);
  html += "</body></html>\n";
  return html;
}

}  // namespace vkp::records

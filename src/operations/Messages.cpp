/*
 * Builds the operations' UTF-8 message texts by concatenation. Whole numbers go through Number and
 * doubles through Decimal, user text is wrapped in double quotes, and a further line is joined
 * with "\r". Causes are derived from the master's error code and the size of the last reply, and
 * WithCause appends a cause and the connection to a message.
 */
#include "Messages.h"

#include <charconv>
#include <cmath>

#include "ConfigImage.h"

#include "FileIo.h"
#include "ZmkUtils.h"

namespace vkp::ops {

std::string Number(long long value) {
  char buf[24];
  // to_chars writes no terminator, so the string is taken from buf up to r.ptr; 24 chars fit any
  // long long, the longest being 20 with its sign.
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

namespace {

// Shortest fixed-point text that reads back as the same double, with '.'.
std::string Decimal(double value) {
  // Fixed notation has no exponent, so a double near 1e308 needs over 300 digits, and a tiny one
  // needs over 320 decimals.
  char buf[400];
  // With no precision given, to_chars picks the shortest text that reads back: 127.0 gives "127",
  // 0.5 gives "0.5".
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

std::string Quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

}  // namespace

std::string BadIdentifierMessage(std::string_view identifier) {
  return "Неверный идентификатор прибора " + Quoted(identifier) + ".";
}

std::string ReadBlockFailedMessage(int reg) {
  return "Ошибка чтения данных, адрес " + Number(reg) + ".";
}

std::string WriteBlockFailedMessage(int reg) {
  return "Ошибка записи данных, адрес " + Number(reg) + ".";
}

std::string BadValueMessage(std::string_view text) {
  return "Неверное значение " + Quoted(text) + ".";
}

std::string SerialWrittenMessage(int32_t number) {
  return "заводской номер " + Quoted(Number(number)) + " записан успешно.";
}

std::string CoefficientReadFailedMessage(std::string_view channel) {
  return "Ошибка чтения данных (" + std::string(channel) + ").";
}

std::string CoefficientWriteFailedMessage(std::string_view channel) {
  return "Ошибка записи данных (" + std::string(channel) + ").";
}

std::string ZeroMeanMessage(std::string_view channel) {
  return "Среднее значение канала " + std::string(channel) +
         " равно 0: коэффициент канала не изменён.";
}

std::string NonFiniteCoefficientMessage(std::string_view channel) {
  return "Новый коэффициент канала " + std::string(channel) +
         " не является конечным числом: коэффициент канала не изменён.";
}

std::string UnstorableFieldMessage(std::string_view caption, std::string_view group,
                                   std::string_view text, double limit) {
  // The limit goes through Decimal, so a whole limit such as 4294967295.0 prints without trailing
  // zeros.
  return "Значение " + Quoted(text) + " поля " + Quoted(caption) + " (" + std::string(group) +
         ") больше " + Decimal(limit) + " и не может быть записано в прибор.";
}

std::string InvalidFieldMessage(std::string_view caption, std::string_view group,
                                std::string_view text, double minimum, double maximum) {
  return "Значение " + Quoted(text) + " поля " + Quoted(caption) + " (" + std::string(group) +
         ") недопустимо: нужно число от " + Decimal(minimum) + " до " + Decimal(maximum) + ".";
}

std::string BadAddressMessage(double address) {
  const std::string range = "допустимы адреса от 0 до 127.";
  // NaN or an infinity means no number was entered, so no value is quoted, only the allowed range.
  if (!std::isfinite(address)) return "Не указан адрес в сети: " + range;
  // A finite address is quoted as Decimal prints it: 200.5 reads "200.5".
  return "Неверный адрес в сети " + Quoted(Decimal(address)) + ": " + range;
}

std::string FileSizeMessage(std::string_view path, std::uintmax_t size) {
  // The size is cast to long long for Number; the required size is config::kImageSize.
  return "Файл " + Quoted(path) + " имеет размер " + Number(static_cast<long long>(size)) +
         " байт; файл конфигурации должен иметь размер ровно " +
         Number(static_cast<long long>(config::kImageSize)) + " байт.";
}

std::string BackupFailedMessage(std::string_view message, std::string_view reason) {
  // Three parts: the backup message, the reason on its own line (left out when empty, as in
  // FileFailedMessage), then the cancellation notice as the last line.
  return FileFailedMessage(
             "Резервная копия конфигурации прибора не сохранена. " + std::string(message), reason) +
         "\r" + std::string(kMsgWriteCancelled);
}

std::string NotHeldMessage(const editor::ImageDifference& diff) {
  // Each differing field adds a line: its label, then a, the value written, then b, the value read
  // back.
  std::string text(kMsgNotHeld);
  for (const editor::FieldDifference& d : diff.fields)
    text += "\r" + d.label + ": записано " + d.a + ", в приборе " + d.b;
  return text;
}

std::string ConnectionText(std::string_view port, uint32_t baud, int address) {
  // With no port the name and its comma are left out; ("COM3", 57600, 1) gives "COM3, 57600 бит/с,
  // адрес 1".
  std::string text = port.empty() ? std::string() : std::string(port) + ", ";
  return text + Number(baud) + " бит/с, адрес " + Number(address);
}

std::string ExchangeCause(uint32_t last_error, std::size_t reply_size) {
  // The library's text for the code, used by the damaged-reply case and as the fallback for other
  // codes.
  const std::string code_text(zmk::LastErrorText(last_error));
  switch (last_error) {
    case zmk::kErrOk:
      return {};
    case zmk::kErrPortRead:
      // A read failure is split by how many reply bytes came: 0 means no answer, 3 gives the
      // truncated-reply text with "принято байт: 3".
      return reply_size == 0 ? "Нет ответа от прибора"
                             : "Ответ прибора оборван (принято байт: " +
                                   Number(static_cast<long long>(reply_size)) + ")";
    case zmk::kErrPacketSize:
    case zmk::kErrNetAddr:
    case zmk::kErrCrc:
    case zmk::kErrIntegrity:
      return "Ответы прибора повреждены: " + code_text;
    case zmk::kErrPortUnavailable:
      return std::string(kCausePortMissingOrBusy);
    default:
      // A code the library has no text for is shown by its number.
      return code_text.empty() ? "Ошибка обмена, код " + Number(last_error) : code_text;
  }
}

std::string IdentifierCause(uint32_t last_error, std::size_t reply_size) {
  // No exchange error means a whole reply came, so the identifier itself was refused.
  if (last_error == zmk::kErrOk) {
    return "Прибор ответил, но его идентификатор не ВКП-ЗРН (ожидается DLX-12.04, VKP или QDLX)";
  }
  return ExchangeCause(last_error, reply_size);
}

std::string WithCause(std::string_view text, std::string_view cause, std::string_view connection) {
  std::string out(text);
  // The connection is attached only after a cause; an empty connection leaves the cause alone on
  // its line.
  if (cause.empty()) return out;
  out += "\r" + std::string(cause);
  if (!connection.empty()) out += ": " + std::string(connection);
  return out;
}

std::string PartialWriteText(int last_register, const std::filesystem::path& backup) {
  std::string text =
      "Прибор содержит частично записанную конфигурацию: последний записанный регистр " +
      Number(last_register) + ".";
  // Without a backup the text advises writing a full configuration; with one it names the backup's
  // path in UTF-8.
  if (backup.empty()) {
    text += "\rЧтобы восстановить прибор, запишите в него полную конфигурацию.";
  } else {
    text += "\rРезервная копия для восстановления: " + config::PathToUtf8(backup);
  }
  return text;
}

std::string FileFailedMessage(std::string_view message, std::string_view reason) {
  std::string text(message);
  // An empty reason leaves the message alone, with no trailing line break.
  if (!reason.empty()) text += "\r" + std::string(reason);
  return text;
}

}  // namespace vkp::ops

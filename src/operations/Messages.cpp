#include "Messages.h"

#include <charconv>
#include <cmath>

#include "ConfigImage.h"

namespace vkp::ops {
namespace {

std::string Number(long long value) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

// Shortest fixed-point text that reads back as the same double, with '.'.
std::string Decimal(double value) {
  char buf[400];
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
  if (!std::isfinite(address)) return "Не указан адрес в сети: " + range;
  return "Неверный адрес в сети " + Quoted(Decimal(address)) + ": " + range;
}

std::string FileSizeMessage(std::string_view path, std::uintmax_t size) {
  return "Файл " + Quoted(path) + " имеет размер " + Number(static_cast<long long>(size)) +
         " байт; файл конфигурации должен иметь размер ровно " +
         Number(static_cast<long long>(config::kImageSize)) + " байт.";
}

std::string BackupFailedMessage(std::string_view message, std::string_view reason) {
  return FileFailedMessage(
             "Резервная копия конфигурации прибора не сохранена. " + std::string(message), reason) +
         "\r" + std::string(kMsgWriteCancelled);
}

std::string NotHeldMessage(const editor::ImageDifference& diff) {
  std::string text(kMsgNotHeld);
  for (const editor::FieldDifference& d : diff.fields)
    text += "\r" + d.label + ": записано " + d.a + ", в приборе " + d.b;
  return text;
}

std::string FileFailedMessage(std::string_view message, std::string_view reason) {
  std::string text(message);
  if (!reason.empty()) text += "\r" + std::string(reason);
  return text;
}

}  // namespace vkp::ops

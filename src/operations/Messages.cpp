#include "Messages.h"

#include <charconv>

namespace vkp::ops {
namespace {

std::string Number(long long value) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

// Shortest text that reads back as the same double, with '.'.
std::string Decimal(double value) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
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

std::string FileFailedMessage(std::string_view message, std::string_view reason) {
  std::string text(message);
  if (!reason.empty()) text += "\r" + std::string(reason);
  return text;
}

}  // namespace vkp::ops

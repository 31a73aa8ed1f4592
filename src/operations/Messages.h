// Titles and texts of the operations' message boxes (UTF-8).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "FieldDiff.h"

namespace vkp::ops {

inline constexpr std::string_view kTitleError = "Ошибка";
inline constexpr std::string_view kTitleInformation = "Информация";

// Five blanks after the full stop.
inline constexpr std::string_view kMsgPortNotOpened = "Не удалось открыть указанный COM порт.     ";
inline constexpr std::string_view kMsgClockWriteFailed = "Ошибка записи текущего времени в прибор.";
inline constexpr std::string_view kMsgResetQuestion =
    "Сбросить архив и интеграторы ?\rОперация займет несколько секунд.";
inline constexpr std::string_view kMsgDeviceReadFailed = "Ошибка чтения данных из прибора.";
inline constexpr std::string_view kMsgDeviceWriteFailed = "Ошибка записи данных в прибор.";
inline constexpr std::string_view kSerialCaption = "Заводской номер";
inline constexpr std::string_view kSerialPrompt = "Введите значение";
inline constexpr std::string_view kMsgNoDataToWrite = "Нет данных для записи.";
inline constexpr std::string_view kMsgNoSamples =
    "Нет данных для записи: за время измерения прибор ни разу не ответил.";
inline constexpr std::string_view kMsgNoConfiguration =
    "Сначала прочитайте конфигурацию из прибора или из файла.";
inline constexpr std::string_view kMsgVerifyReadFailed =
    "Конфигурация записана, но не прочитана для проверки.";
inline constexpr std::string_view kMsgNotHeld = "Прибор не хранит записанные значения полей:";
inline constexpr std::string_view kMsgNoMeterFound = "Ни один прибор не ответил.";
inline constexpr std::string_view kMsgWriteCancelled = "Запись отменена; прибор не изменён.";

// The preview of a write: its title, column headings and the text when nothing differs.
inline constexpr std::string_view kChangesTitle = "Изменения конфигурации";
inline constexpr std::string_view kChangesPrompt = "В прибор будут записаны изменения:";
inline constexpr std::string_view kHeadingField = "Поле";
inline constexpr std::string_view kHeadingInMeter = "В приборе";
inline constexpr std::string_view kHeadingToWrite = "Будет записано";
inline constexpr std::string_view kMsgNoChanges =
    "Отличий нет: записываются значения, которые прибор уже хранит.";
inline constexpr std::string_view kButtonWrite = "Записать";
inline constexpr std::string_view kButtonCancel = "Отмена";

inline constexpr std::string_view kCoefficientResetTitle = "Сброс калибровочных коэффициентов";
inline constexpr std::string_view kMsgCoefficientResetQuestion =
    "Записать в прибор коэффициенты по умолчанию для каналов T1, T2, T3, P1, P2 и обнулить "
    "целые значения каналов?\rТекущие калибровочные коэффициенты будут потеряны.";

// Stands for a reading the meter did not deliver at the last tick.
inline constexpr std::string_view kNoLink = "нет связи";

// Progress labels.
inline constexpr std::string_view kProgressRead = "Чтение";
inline constexpr std::string_view kProgressWrite = "Запись";

// A whole number in decimal, as every text of the operations writes one.
std::string Number(long long value);

// "Неверный идентификатор прибора \"" + identifier + "\"."
std::string BadIdentifierMessage(std::string_view identifier);
// "Ошибка чтения данных, адрес " + reg + "."
std::string ReadBlockFailedMessage(int reg);
// "Ошибка записи данных, адрес " + reg + "."
std::string WriteBlockFailedMessage(int reg);
// "Неверное значение \"" + text + "\"."
std::string BadValueMessage(std::string_view text);
// "заводской номер \"" + number + "\" записан успешно."
std::string SerialWrittenMessage(int32_t number);
// "Ошибка чтения данных (T3)." and the like.
std::string CoefficientReadFailedMessage(std::string_view channel);
// "Ошибка записи данных (T3)." and the like.
std::string CoefficientWriteFailedMessage(std::string_view channel);
// A channel skipped by the calibration write because its mean is 0.
std::string ZeroMeanMessage(std::string_view channel);
// A channel skipped because its new coefficient is not a finite number.
std::string NonFiniteCoefficientMessage(std::string_view channel);
// A field whose value cannot be stored: names its caption and group, the value and the limit.
std::string UnstorableFieldMessage(std::string_view caption, std::string_view group,
                                   std::string_view text, double limit);
// A numeric field whose text is not a number or lies outside its range: names its caption and
// group, the text and the range.
std::string InvalidFieldMessage(std::string_view caption, std::string_view group,
                                std::string_view text, double minimum, double maximum);
// A network address outside 0..127 (NaN: the address edit holds no number).
std::string BadAddressMessage(double address);
// A file to be written into the meter that is not exactly 4096 bytes long.
std::string FileSizeMessage(std::string_view path, std::uintmax_t size);
// The backup before a write could not be saved: the reason, then why nothing was written.
std::string BackupFailedMessage(std::string_view message, std::string_view reason);
// The fields the meter did not take: one line per field, "label: записано A, в приборе B".
std::string NotHeldMessage(const editor::ImageDifference& diff);
// ---- Causes: the second line of a failure message ----------------------------------------

// The connection as messages name it: "COM3, 57600 бит/с, адрес 1" (no port: no name).
std::string ConnectionText(std::string_view port, uint32_t baud, int address);
// Why an exchange failed, from the master's LastError and the bytes of the last reply that
// arrived: "Нет ответа от прибора", "Ответ прибора повреждён (...)", ... ; "" for 0.
std::string ExchangeCause(uint32_t last_error, std::size_t reply_size);
// Why the identifier was refused: as ExchangeCause, or, when a whole reply came, that it is
// not the identifier expected.
std::string IdentifierCause(uint32_t last_error, std::size_t reply_size);
inline constexpr std::string_view kCausePortMissingOrBusy =
    "Порт отсутствует или занят другой программой";
inline constexpr std::string_view kCauseNoPort = "Порт не выбран";
// text + "\r" + cause + ": " + connection; the text alone when cause is empty.
std::string WithCause(std::string_view text, std::string_view cause, std::string_view connection);

// A write that stopped after some blocks: the meter holds part of the new configuration.
// last_register: the last register written; backup: the file that restores the meter's
// configuration as read before the write (empty when none was saved).
std::string PartialWriteText(int last_register, const std::filesystem::path& backup);
inline constexpr std::string_view kMsgWriteInterrupted = "Запись прервана пользователем.";

// A configuration file that could not be saved or loaded: the message naming the file, then
// the reason on its own line.
std::string FileFailedMessage(std::string_view message, std::string_view reason);

}  // namespace vkp::ops

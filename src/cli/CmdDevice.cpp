// write, clock, reset-integrators: the window's operations on the meter.
#include <cstdio>

#include "Commands.h"
#include "DiffOutput.h"
#include "FileIo.h"
#include "Messages.h"

namespace vkp::cli {
namespace {

constexpr std::string_view kWriteQuestion = "Записать конфигурацию в прибор?";

// The file decoded into a fresh editor, as Write from file does.
int DecodeFile(Session& s, editor::Editor& editor) {
  config::ConfigImage file_image{};
  if (const int status = s.LoadFile(s.request().file, file_image); status != kExitOk) {
    return status;
  }
  editor.ImageToEditor(file_image);
  return kExitOk;
}

// The meter's area and, laid over it by the editor, what the write will send.
int Preview(Session& s, const editor::Editor& from_file) {
  config::ConfigImage meter{};
  if (const int status = s.ReadMeter(meter); status != kExitOk) return status;
  config::ConfigImage planned = meter;
  from_file.EditorToImage(planned);
  const ImageDifference diff = CompareImages(meter, planned);
  if (s.request().json) {
    s.env().out << DifferenceJson(diff).dump(2) << '\n';
  } else {
    s.env().out << RenderDifference(diff, "В приборе", "Будет записано",
                                    "Отличий нет: записываются значения, которые прибор уже "
                                    "хранит.");
  }
  return kExitOk;
}

// Reads the area back and reports every written field the meter does not hold.
int Verify(Session& s, const config::ConfigImage& sent) {
  config::ConfigImage back{};
  if (const int status = s.ReadMeter(back); status != kExitOk) {
    s.env().err << "Конфигурация записана, но не прочитана для проверки.\n";
    return status;
  }
  const ImageDifference diff = CompareWrittenFields(sent, back);
  if (diff.Empty()) {
    s.env().err << "Конфигурация записана; прибор хранит все записанные поля.\n";
    return kExitOk;
  }
  s.env().err << "Прибор не хранит записанные значения полей:\n"
              << RenderDifference(diff, "Записано", "В приборе", "");
  return kExitDevice;
}

std::string ClockText(const config::ConfigImage& image) {
  const auto bcd = [&image](std::size_t byte) {
    const uint8_t v = image[byte];
    return (v >> 4) * 10 + (v & 0x0F);
  };
  char text[32];
  std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d", bcd(569), bcd(568),
                2000 + bcd(567), bcd(571), bcd(572), bcd(573));
  return text;
}

// Status of a question: the user's No ends the command without an error.
int Declined(Session& s, const char* what) {
  if (s.host().Unanswered()) {
    s.env().err << "Нет ответа на вопрос; для работы без вопросов укажите --yes.\n";
    return kExitUsage;
  }
  s.env().err << what << '\n';
  return kExitOk;
}

}  // namespace

int CmdWrite(Session& s) {
  editor::Editor from_file;
  if (const int status = DecodeFile(s, from_file); status != kExitOk) return status;
  if (const int status = Preview(s, from_file); status != kExitOk) return status;
  if (s.request().dry_run) return kExitOk;
  if (!s.host().AskYesNo(ops::kTitleInformation, kWriteQuestion)) {
    return Declined(s, "Запись отменена; прибор не изменён.");
  }
  config::ConfigImage image{};
  editor::Editor editor;
  {
    auto ops = s.Operations(image, editor);
    const ops::Outcome outcome =
        ops->WriteFromFile(s.Settings(), config::PathFromUtf8(s.request().file));
    if (const int status = s.StatusOf(outcome); status != kExitOk) return status;
  }
  return Verify(s, image);
}

int CmdClock(Session& s) {
  config::ConfigImage image{};
  editor::Editor editor;
  auto ops = s.Operations(image, editor);
  ops->ApplySettings(s.Settings());
  const int status = s.StatusOf(ops->SyncClock());
  if (status == kExitOk) s.env().err << "Часы прибора установлены: " << ClockText(image) << '\n';
  return status;
}

int CmdResetIntegrators(Session& s) {
  config::ConfigImage image{};
  editor::Editor editor;
  auto ops = s.Operations(image, editor);
  ops->ApplySettings(s.Settings());
  const ops::Outcome outcome = ops->ResetIntegrators();
  if (outcome == ops::Outcome::kCancelled) return Declined(s, "Сброс отменён.");
  const int status = s.StatusOf(outcome);
  if (status == kExitOk) s.env().err << "Архив и интеграторы сброшены.\n";
  return status;
}

}  // namespace vkp::cli

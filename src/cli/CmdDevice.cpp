// write, clock, reset-integrators: the window's operations on the meter.
#include <cstdio>

#include "Commands.h"
#include "DiffOutput.h"
#include "FileIo.h"
#include "Messages.h"

namespace vkp::cli {
namespace {

// The changes a write will make, as a table or as JSON on standard output.
void PrintChanges(Session& s, const ImageDifference& diff) {
  if (s.Request().json) {
    // The JSON is indented by two spaces.
    s.Env().out << DifferenceJson(diff).dump(2) << '\n';
  } else {
    s.Env().out << RenderDifference(diff, std::string(ops::kHeadingInMeter),
                                    std::string(ops::kHeadingToWrite),
                                    std::string(ops::kMsgNoChanges));
  }
}

// A file the write would refuse: exit status 3 before the meter is asked anything.
int CheckFile(Session& s) {
  const auto path = config::PathFromUtf8(s.Request().file);
  // The size is checked before the file is read at all.
  if (const auto refusal = ops::RefuseFileSize(path)) {
    s.Env().err << *refusal << '\n';
    return kExitFile;
  }
  config::ConfigImage image{};
  // The loaded image is discarded; only the load's status matters here.
  return s.LoadFile(s.Request().file, image);
}

std::string ClockText(const config::ConfigImage& image) {
  const auto bcd = [&image](std::size_t byte) {
    const uint8_t v = image[byte];
    // Each byte is packed BCD: for example 0x25 gives 2*10+5 = 25.
    return (v >> 4) * 10 + (v & 0x0F);
  };
  char text[32];
  // The image bytes are read into the printed date and time fields; the year byte is taken as an
  // offset from 2000.
  std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d", bcd(569), bcd(568),
                2000 + bcd(567), bcd(571), bcd(572), bcd(573));
  return text;
}

// Status of a question: the user's No ends the command without an error.
int Declined(Session& s, const std::string& what) {
  // When the question could not be answered at all, the result is a usage error instead of a plain
  // No.
  if (s.Host().Unanswered()) {
    s.Env().err << "Нет ответа на вопрос; для работы без вопросов укажите --yes.\n";
    return kExitUsage;
  }
  s.Env().err << what << '\n';
  return kExitOk;
}

}  // namespace

int CmdWrite(Session& s) {
  if (const int status = CheckFile(s); status != kExitOk) return status;
  // The preview callback prints the changes; the dry-run flag is passed along with it.
  s.Host().SetChangesPreview([&s](const ImageDifference& diff) { PrintChanges(s, diff); },
                             s.Request().dry_run);
  config::ConfigImage image{};
  editor::Editor editor;
  // The operations work on these local image and editor objects.
  auto ops = s.Operations(image, editor);
  const ops::Outcome outcome =
      ops->WriteFromFile(s.Settings(), config::PathFromUtf8(s.Request().file));
  if (outcome == ops::Outcome::kCancelled) {
    // In a dry run, a cancelled outcome counts as success rather than as the user's refusal.
    return s.Request().dry_run ? kExitOk : Declined(s, std::string(ops::kMsgWriteCancelled));
  }
  const int status = s.StatusOf(outcome);
  if (status == kExitOk) {
    s.Env().err << "Конфигурация записана; прибор хранит все записанные поля.\n"
                << "Резервная копия прежней конфигурации: " << config::PathToUtf8(ops->LastBackup())
                << '\n';
  }
  return status;
}

int CmdClock(Session& s) {
  config::ConfigImage image{};
  editor::Editor editor;
  auto ops = s.Operations(image, editor);
  const int status = s.StatusOf(ops->SyncClock(s.Settings()));
  // ClockText reads the image that SyncClock left in the local buffer.
  if (status == kExitOk) s.Env().err << "Часы прибора установлены: " << ClockText(image) << '\n';
  return status;
}

int CmdResetIntegrators(Session& s) {
  config::ConfigImage image{};
  editor::Editor editor;
  auto ops = s.Operations(image, editor);
  const ops::Outcome outcome = ops->ResetIntegrators(s.Settings());
  // A refusal prints its message and still exits with a status that is not an error.
  if (outcome == ops::Outcome::kCancelled) return Declined(s, "Сброс отменён.");
  const int status = s.StatusOf(outcome);
  if (status == kExitOk) s.Env().err << "Архив и интеграторы сброшены.\n";
  return status;
}

}  // namespace vkp::cli

// The operations' side of the change journal: what each record says about the connection, the
// meter and the changed fields.
#include "FieldDiff.h"
#include "Messages.h"
#include "Operations.h"
#include "RegisterMap.h"

namespace vkp::ops {

void DeviceOperations::SetJournal(std::shared_ptr<const journal::Journal> journal) {
  journal_ = std::move(journal);
}

void DeviceOperations::AppendJournal(journal::Record record) {
  if (!journal_) return;
  if (record.port.empty()) {
    record.port = port_.PortName().empty() ? "COM" + Number(port_.ComPort()) : port_.PortName();
  }
  if (record.speed.empty()) record.speed = Number(port_.BaudRate());
  if (record.address.empty()) record.address = Number(meter_.NetAddr());
  const std::string failure = journal_->Append(std::move(record));
  if (!failure.empty()) host_.ReportJournalFailure(failure);
}

std::string DeviceOperations::ReadSerialNumberField() {
  const config::RegisterField& field = config::Field(config::FieldId::kSerialNumber);
  uint8_t bytes[4] = {};
  if (!meter_.ReadRegisters(static_cast<uint16_t>(field.first_register), 2, bytes, sizeof bytes)) {
    return {};
  }
  config::ConfigImage area{};
  std::copy(bytes, bytes + 4, area.begin() + field.byte);
  return SerialText(area);
}

std::string DeviceOperations::SerialText(const config::ConfigImage& image) {
  return Number(config::GetU32(image, config::Field(config::FieldId::kSerialNumber).byte));
}

// Every written field whose value the write changes, "group / caption: old → new".
void DeviceOperations::JournalChanges(const editor::ImageDifference& changes) {
  if (!entry_) return;
  entry_->changes.clear();
  for (const editor::FieldDifference& d : changes.fields) {
    entry_->changes.push_back(journal::ChangeText(d.group, d.caption, d.a, d.b));
  }
}

}  // namespace vkp::ops

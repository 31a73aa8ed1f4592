// The main window's records: the change journal, the comparison and the protocol.
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QMessageBox>
#include <QProgressDialog>

#include "ConfigFile.h"
#include "FileIo.h"
#include "GuiThread.h"
#include "MainForm.h"
#include "Messages.h"
#include "Protocol.h"
#include "ProtocolPdf.h"
#include "QtHost.h"
#include "Widgets.h"

namespace vkp::app {

void TMainForm::BJournalClick() {
  if (!Idle()) return;
  // The dialog is created on the first click and kept; later clicks reuse it.
  if (journal_dialog_ == nullptr) {
    journal_dialog_ = new JournalDialog(journal::JournalFile(options_.locations.data_folder), this);
  }
  // The journal file is read again on every open, so records added since the last open appear.
  journal_dialog_->Reload();
  journal_dialog_->exec();
}

config::ConfigImage TMainForm::EditorImage() const {
  // Copies image_ and lets the editor write its fields into the copy, so image_ itself stays as it
  // was last loaded.
  config::ConfigImage image = image_;
  editor_.EditorToImage(image);
  return image;
}

std::optional<CompareDialog::Side> TMainForm::LoadCompareSide(CompareSource source) {
  CompareDialog::Side side;
  switch (source) {
    case CompareSource::kEditor:
      side.image = EditorImage();
      side.heading = "Редактор";
      return side;
    case CompareSource::kMeter:
      // A failed or cancelled meter read gives no side; ReadMeterForComparison leaves the image
      // untouched in that case.
      if (!ReadMeterForComparison(side.image)) return std::nullopt;
      side.heading = "Прибор";
      return side;
    case CompareSource::kFile: {
      std::string folder = config::PathToUtf8(options_.locations.data_folder);
      // The trailing separator marks the string as a folder for the file chooser.
      folder += static_cast<char>(std::filesystem::path::preferred_separator);
      const auto chosen = host_->ChooseFileToOpen(folder);
      if (!chosen) return std::nullopt;
      const config::FileStatus status =
          config::LoadConfigFile(config::PathFromUtf8(*chosen), side.image);
      if (!status) {
        // The load error is shown here, because the loader contract says a missing side means the
        // reason has already been shown.
        host_->ShowMessage(ops::kTitleError, ops::FileFailedMessage(status.message, status.detail),
                           ops::MessageIcon::Error);
        return std::nullopt;
      }
      // Only the file name is used as the heading, so "/data/a/b.cx4" becomes "b.cx4".
      side.heading = ToQ(config::PathToUtf8(config::PathFromUtf8(*chosen).filename()));
      return side;
    }
  }
  // Reached only for a value outside the three enumerators.
  return std::nullopt;
}

// The comparison dialog is modal: the read runs on the worker while a local loop keeps the
// windows painted, and the progress box's "Отмена" stops it.
bool TMainForm::ReadMeterForComparison(config::ConfigImage& area) {
  if (!Idle()) return false;
  const ops::ConnectionSettings settings = Connection();
  // The worker job gets shared pointers, and area is changed only after the read completes, so a
  // failed or cancelled read leaves the caller's image unchanged.
  auto outcome = std::make_shared<ops::Outcome>(ops::Outcome::kFailed);
  auto read = std::make_shared<config::ConfigImage>(area);
  QProgressDialog wait("Чтение конфигурации прибора…", "Отмена", 0, 0,
                       QApplication::activeWindow());
  wait.setWindowModality(Qt::WindowModal);
  // A read that ends within 300 ms never shows the box; the range 0..0 shows a busy indicator
  // instead of a percentage.
  wait.setMinimumDuration(300);
  QEventLoop loop;
  // Any cancel request left from an earlier operation is cleared before the new read starts.
  ops_->ResetCancel();
  connect(&wait, &QProgressDialog::canceled, this, [this] { ops_->RequestCancel(); });
  runner_->Start(
      [this, settings, outcome, read] { *outcome = ops_->ReadMeterArea(settings, *read); },
      [&loop] { loop.quit(); });
  loop.exec();
  wait.reset();
  if (*outcome != ops::Outcome::kDone) return false;
  area = *read;
  return true;
}

void TMainForm::BCompareClick() {
  if (!Idle()) return;
  if (compare_dialog_ == nullptr) {
    compare_dialog_ =
        new CompareDialog([this](CompareSource s) { return LoadCompareSide(s); }, this);
  }
  compare_dialog_->exec();
}

bool TMainForm::SaveProtocol(const QString& path) {
  const config::ConfigImage image = EditorImage();
  // The protocol counts as coming from the meter only when a meter read time is known; otherwise
  // the identifier is left empty and the origin names the editor.
  const bool from_meter = ops_->ReadTime().has_value();
  const ops::ConnectionSettings connection = Connection();
  std::string origin = from_meter ? records::MeterOrigin(connection.port_name, connection.baud_rate,
                                                         static_cast<int>(connection.address))
                                  : std::string("Редактор программы");
  // The note is appended when the editor's written fields differ from image_.
  if (!editor::CompareWrittenFields(image_, image).Empty()) {
    origin += " (изменена в редакторе, в прибор не записана)";
  }
  const records::ProtocolSource source{editor_,
                                       image,
                                       from_meter ? ops_->Identifier() : std::string(),
                                       origin,
                                       journal::NowStamp(),
                                       ops_->ReadTime()};
  QString error;
  if (WriteProtocolPdf(records::ProtocolHtml(source), path, &error)) return true;
  // On failure the PDF writer's reason is shown and false is returned.
  host_->ShowMessage(ops::kTitleError, error.toStdString(), ops::MessageIcon::Error);
  return false;
}

void TMainForm::BProtocolClick() {
  if (!Idle()) return;
  const QString serial = ToQ(editor_.EDevNum.Text());
  // The default name uses the serial number field, so "12345" gives "Протокол-12345.pdf" in the
  // data folder, and an empty field gives "Протокол-без-номера.pdf".
  const QString suggested =
      QDir(ToQ(config::PathToUtf8(options_.locations.data_folder)))
          .filePath("Протокол-" + (serial.isEmpty() ? QString("без-номера") : serial) + ".pdf");
  std::optional<QString> path;
  if (protocol_path_) {
    // A path provider set on the form replaces the save dialog; an empty optional means nothing is
    // saved.
    path = protocol_path_(suggested);
  } else {
    // The data folder is created first, so the dialog can open in it.
    config::EnsureFolder(options_.locations.data_folder);
    const QString chosen =
        QFileDialog::getSaveFileName(this, "Сохранить протокол", suggested, "PDF (*.pdf)", nullptr,
                                     QFileDialog::DontUseNativeDialog);
    if (!chosen.isEmpty()) path = chosen;
  }
  // The result of SaveProtocol is not needed here, because it reports its own errors.
  if (path) SaveProtocol(*path);
}

}  // namespace vkp::app

/*
 * The main window owns the configuration image, the editor model, the device operations and the
 * runner, and it binds the editor's controls to widgets. Each device command runs through
 * RunOperation as a job on the OperationRunner. On the GUI thread, the done callback calls
 * OperationEnded, which restores the buttons, writes the status line and the journal, and on
 * success runs an optional follow-up. editor_touched_ and the editor_synced_ snapshot, taken after
 * syncing operations, let reads warn about edits not yet written. Closing during a job offers to
 * cancel it and closes once the job ends.
 */
#include "MainForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QShortcut>
#include <algorithm>

#include "CalibrateForm.h"
#include "DbgForm.h"
#include "EditorTable.h"
#include "FileIo.h"
#include "FrameTrace.h"
#include "GuiThread.h"
#include "LogPanel.h"
#include "Messages.h"
#include "QtHost.h"
#include "ScanDialog.h"
#include "Settings.h"
#include "Widgets.h"

namespace vkp::app {

TMainForm::TMainForm(Options options, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      options_(std::move(options)),
      ini_(options_.locations.settings_file),
      bus_addr_(editor::ControlInfo{"mxFFE_BusAddr", "Адрес в сети", "", " Связь ", ""}, 0,
                ops::kMaxAddress, 3) {
  setObjectName("MainForm");
  QCoreApplication::setApplicationName(kDesignedCaption);
  const config::AppSettings settings = config::LoadAppSettings(ini_);
  BuildWindow(settings.service_mode == 1);

  // Uses the progress widgets that BuildWindow created, so it must come after it.
  host_ = std::make_unique<QtHost>(this, progress_label_, progress_bar_);
  ops_ = std::make_unique<ops::DeviceOperations>(*host_, image_, editor_,
                                                 options_.locations.data_folder);
  ops_->SetJournal(
      std::make_shared<journal::Journal>(journal::JournalFile(options_.locations.data_folder)));
  runner_ = new OperationRunner(this);
  ConnectTraffic();

  binder_ = new Binder(this);
  // Binding needs the widgets from BuildWindow, which are found under this window.
  binder_->BindAll(editor_.Controls(), this);
  // Every change to an editor control marks the editor touched and refreshes that control's
  // widget.
  observer_ = editor_.AddObserver([this](const editor::Control& c) {
    editor_touched_ = true;
    binder_->Refresh(c);
  });
  bus_addr_.SetNotifier([this](const editor::Control& c) {
    bus_addr_.SetInvalid(!bus_addr_.Valid());  // notifies again when the mark changes
    binder_->Refresh(c);
    mxFFE_BusAddrChange();
  });
  binder_->Bind(bus_addr_, this);

  setWindowTitle(QString(kDesignedCaption) + "*");
  // Loading the connection settings can trigger control notifiers, which is why touched is reset
  // below.
  LoadConnectionSettings(settings, options_.port);

  clb_ = new TCalibrateForm(*ops_, &ini_, this, options_.calibration_clock);
  clb_->SetRunner(runner_);
  dbg_ = new TFormDbg(this);
  InstallSystemMenuEntry();
  // The baseline snapshot is taken after all setup, so the later comparison sees only the user's
  // edits.
  editor_synced_ = editor::EditorTable(editor_);
  editor_touched_ = false;
  CenterOnScreen();
}

// The dialogs use the operations, and the widgets' signals reach the binder and the handlers:
// all of them go while the members they use still exist.
TMainForm::~TMainForm() {
  // Cancels and waits with run_calls false, so the worker's pending GUI calls end unrun instead of
  // touching a window being torn down.
  if (runner_->Busy()) {
    ops_->RequestCancel();
    runner_->Wait(false);
  }
  // Observers and notifiers are removed before the members they capture go away.
  editor_.RemoveObserver(observer_);
  bus_addr_.SetNotifier(nullptr);
  delete clb_;
  delete dbg_;
  delete journal_dialog_;
  delete compare_dialog_;
  delete binder_;
  // The port edit's signals are cut off before the panel is deleted, so its teardown reaches no
  // handler.
  disconnect(port_combo_->lineEdit(), nullptr, this, nullptr);
  delete panel_;
}

void TMainForm::CenterOnScreen() {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    FitToScreen(screen->availableGeometry());
    move(screen->availableGeometry().center() - rect().center());
  } else {
    // Without a screen, the window fits its content plus the frame allowance and keeps its
    // position.
    FitToScreen(QRect(QPoint(), content_->size() + kFrameAllowance));
  }
}

void TMainForm::SetOperationButtonsEnabled(bool enabled) {
  for (QToolButton* button : operation_buttons_)
    button->setEnabled(enabled);
}

bool TMainForm::OperationRunning() const {
  return runner_->Busy();
}

void TMainForm::CancelOperation() {
  if (runner_->Busy()) ops_->RequestCancel();
}

namespace {

const TMainForm::OperationTexts kRead{"Чтение", "Прочитано", true};
const TMainForm::OperationTexts kWrite{"Запись", "Записано", true};
const TMainForm::OperationTexts kReadToFile{"Чтение в файл", "Прочитано в файл", true};
const TMainForm::OperationTexts kWriteFromFile{"Запись из файла", "Записано из файла", true};
const TMainForm::OperationTexts kReset{"Сброс архива и интеграторов",
                                       "Архив и интеграторы сброшены"};
const TMainForm::OperationTexts kClock{"Синхронизация часов", "Часы синхронизированы"};
const TMainForm::OperationTexts kSerial{"Запись заводского номера", "Заводской номер записан"};
const TMainForm::OperationTexts kCalibrationConnect{"Подключение для калибровки", "Подключено"};

constexpr const char* kDiscardEditsQuestion =
    "Изменения в редакторе не записаны в прибор. Прочитать и потерять их?";

QString TimeNow() {
  return QTime::currentTime().toString("hh:mm:ss");
}

}  // namespace

void TMainForm::RunOperation(const OperationTexts& texts, const ops::ConnectionSettings* settings,
                             std::function<ops::Outcome()> job,
                             std::function<QString()> done_detail, std::function<void()> then) {
  // A second request while a job runs is ignored.
  if (runner_->Busy()) return;
  // Remembered so OperationEnded can give focus back.
  focus_before_ = QApplication::focusWidget();
  ops_->ResetCancel();
  SetOperationButtonsEnabled(false);
  search_button_->hide();
  cancel_button_->show();
  panel_->setCursor(Qt::BusyCursor);
  // Without explicit settings, the journal shows the current connection's description.
  const std::string connection = settings
                                     ? ops::ConnectionText(settings->port_name, settings->baud_rate,
                                                           static_cast<int>(settings->address))
                                     : ops_->ConnectionDescription();
  LogOperation(QString(texts.name) + ": начато, " + ToQ(connection));
  // The outcome is shared by the worker, which writes it, and the done callback, which reads it
  // after the join; it starts as kFailed.
  auto outcome = std::make_shared<ops::Outcome>(ops::Outcome::kFailed);
  runner_->Start(
      [job = std::move(job), outcome] { *outcome = job(); },
      [this, texts, outcome, done_detail = std::move(done_detail), then = std::move(then)] {
        const bool done = *outcome == ops::Outcome::kDone;
        // The detail is computed only on success.
        OperationEnded(texts, *outcome, done && done_detail ? done_detail() : QString());
        // close_when_done_ is set by closeEvent. By now the thread is joined, so close() passes
        // closeEvent's busy checks.
        if (close_when_done_) {
          close();
        } else if (done && then) {
          then();
        }
      });
}

void TMainForm::OperationEnded(const OperationTexts& texts, ops::Outcome outcome,
                               const QString& detail) {
  cancel_button_->hide();
  search_button_->show();
  panel_->unsetCursor();
  SetOperationButtonsEnabled(true);
  // Focus returns only if that widget is still enabled and the window is active.
  if (focus_before_ && focus_before_->isEnabled() && isActiveWindow()) focus_before_->setFocus();

  QString result;
  switch (outcome) {
    case ops::Outcome::kDone:
      result = texts.done;
      // Only operations marked syncs_editor retake the snapshot and clear the touched flag.
      if (texts.syncs_editor) {
        editor_synced_ = editor::EditorTable(editor_);
        editor_touched_ = false;
      }
      ShowMeter();
      break;
    case ops::Outcome::kCancelled:
      result = QString(texts.name) + ": отменено";
      break;
    case ops::Outcome::kFailed:
      result = QString(texts.name) + ": ошибка";
      break;
    // kBusy writes no status or journal line; the buttons and cursor are restored above.
    case ops::Outcome::kBusy:
      return;
  }
  // Result "Записано" with a backup detail gives "Записано hh:mm:ss, резервная копия <path>".
  const QString tail = detail.isEmpty() ? QString() : ", " + detail;
  status_operation_->setText(result + " " + TimeNow() + tail);
  status_operation_->setToolTip(status_operation_->text());
  LogOperation(result + tail);
}

void TMainForm::LogOperation(const QString& text) {
  journal_->Append(TimeNow() + "  " + text);
}

// The meter last talked to: identifier, serial number and software version of the last Read.
void TMainForm::ShowMeter() {
  QStringList parts;
  const std::string& id = ops_->Identifier();
  parts << (id.empty() ? QString("Прибор") : ToQ(id));
  // The serial number and version are shown only once a read has completed.
  if (ops_->ReadDone()) {
    parts << "зав. № " + ToQ(editor_.EDevNum.Text());
    // Found by object name; when the label is absent, that part is left out.
    if (const auto* version = findChild<QLabel*>("L_POver")) parts << version->text();
  }
  parts << ToQ(ops_->ConnectionDescription());
  status_meter_->setText(parts.join("  ·  "));
}

void TMainForm::ShowJournal() {
  journal_->ShowBeside();
}

void TMainForm::ShowTraffic() {
  traffic_->ShowBeside();
}

bool TMainForm::ConfirmDiscardEdits() {
  // The touched flag is a quick check. The table comparison treats edits that were undone as no
  // change.
  if (!editor_touched_ || editor::EditorTable(editor_) == editor_synced_) return true;
  QMessageBox box(QMessageBox::Question, ToQ(ops::kTitleInformation), kDiscardEditsQuestion,
                  QMessageBox::Yes | QMessageBox::No, this);
  // No is the default, so pressing Enter keeps the edits.
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

void TMainForm::mxFSB_ReadClick() {
  if (!Idle() || !ConfirmDiscardEdits()) return;
  const ops::ConnectionSettings settings = Connection();
  RunOperation(kRead, &settings, [this, settings] { return ops_->Read(settings); });
}

void TMainForm::mxFSB_WriteClick() {
  const ops::ConnectionSettings settings = Connection();
  RunOperation(
      kWrite, &settings, [this, settings] { return ops_->Write(settings); },
      [this] {
        const auto& backup = ops_->LastBackup();
        // No backup means no detail text.
        return backup.empty() ? QString() : "резервная копия " + ToQ(config::PathToUtf8(backup));
      });
}

void TMainForm::mxFSB_ReadToFileClick() {
  if (!Idle() || !ConfirmDiscardEdits()) return;
  const ops::ConnectionSettings settings = Connection();
  // Filled by ReadToFile on the worker and read by the detail lambda on the GUI thread after the
  // join.
  auto saved = std::make_shared<std::filesystem::path>();
  RunOperation(
      kReadToFile, &settings,
      [this, settings, saved] { return ops_->ReadToFile(settings, saved.get()); },
      [saved] { return "сохранено в " + ToQ(config::PathToUtf8(*saved)); });
}

void TMainForm::mxFSB_WriteFromFileClick() {
  const ops::ConnectionSettings settings = Connection();
  RunOperation(kWriteFromFile, &settings,
               [this, settings] { return ops_->WriteFromFile(settings); });
}

void TMainForm::mxFSB_ResetIntegratorsClick() {
  const ops::ConnectionSettings settings = Connection();
  RunOperation(kReset, &settings, [this, settings] { return ops_->ResetIntegrators(settings); });
}

void TMainForm::mxFSB_TimeWriteClick() {
  const ops::ConnectionSettings settings = Connection();
  RunOperation(kClock, &settings, [this, settings] { return ops_->SyncClock(settings); });
}

void TMainForm::BPvx31dClick() {
  const ops::ConnectionSettings settings = Connection();
  RunOperation(kSerial, &settings, [this, settings] { return ops_->WriteSerialNumber(settings); });
}

// The dialog polls the meter shown in the window: the prologue opens the link for it.
void TMainForm::mxFSB_clbClick() {
  if (!Idle()) return;
  const ops::ConnectionSettings settings = Connection();
  // No detail; the follow-up runs only on kDone, passes the launch values from the editor and
  // opens the calibration dialog modally.
  RunOperation(
      kCalibrationConnect, &settings,
      [this, settings] { return ops_->ConnectForCalibration(settings); }, nullptr,
      [this] {
        clb_->SetLaunchValues(ops::CalibrationLaunchValues(editor_));
        clb_->exec();
      });
}

void TMainForm::L_POverClick() {
  if (!Idle()) return;
  // Shows the image as it was last loaded; the meter is not polled.
  dbg_->Fill(image_);
  dbg_->exec();
}

void TMainForm::BSearchClick() {
  if (!Idle()) return;
  const ops::ConnectionSettings connection = Connection();
  ScanDialog dialog(*runner_, *ops_, port_combo_->currentText().trimmed(), connection.baud_rate,
                    this);
  dialog.SetLogger([this](const QString& line) { LogOperation(line); });
  dialog.SetTrace(TrafficObserver());
  // Set only while the dialog runs.
  scan_dialog_ = &dialog;
  const bool chosen = dialog.exec() == QDialog::Accepted && dialog.Chosen().has_value();
  scan_dialog_ = nullptr;
  if (!chosen) return;
  const ScanDialog::Choice& choice = *dialog.Chosen();
  SetConnection(choice.port, choice.speed, choice.address);
  LogOperation("Выбран прибор: " +
               ToQ(ops::ConnectionText(choice.port.toStdString(), choice.speed, choice.address)));
}

void TMainForm::SetConnection(const QString& port, uint32_t speed, int address) {
  SelectPort(port);
  // The change handlers are called explicitly after each programmatic selection, so the connection
  // follows.
  mxFCB_ComPortChange();
  const auto* found =
      std::find(std::begin(config::kSpeedTable), std::end(config::kSpeedTable), speed);
  if (found != std::end(config::kSpeedTable)) {
    speed_combo_->setCurrentIndex(static_cast<int>(found - std::begin(config::kSpeedTable)));
    mxFCB_SpeedChange();
  }
  bus_addr_.SetValue(address);  // its notifier stores it
}

// The components stay while an operation uses them: closing during one offers to cancel it,
// and the window closes once it has ended.
void TMainForm::closeEvent(QCloseEvent* event) {
  // The operation runs synchronously on this thread, so closing is refused outright.
  if (ops_->Busy() && !runner_->Busy()) {  // an operation run on this thread (from code)
    event->ignore();
    return;
  }
  if (runner_->Busy()) {
    event->ignore();
    // Cancelling was already requested; the window will close when the job ends.
    if (close_when_done_) return;
    QMessageBox box(QMessageBox::Question, ToQ(ops::kTitleInformation),
                    "Операция с прибором не завершена. Прервать её и закрыть окно?",
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::No);
    // Busy is checked again because the job may have ended while the question was open.
    if (box.exec() == QMessageBox::Yes && runner_->Busy()) {
      close_when_done_ = true;
      CancelOperation();
    }
    return;
  }
  QWidget::closeEvent(event);
}

bool TMainForm::AlwaysOnTop() const {
  // False until the action exists.
  return on_top_action_ != nullptr && on_top_action_->isChecked();
}

void TMainForm::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  menu.addAction(on_top_action_);
  menu.addSeparator();
  menu.addAction("Журнал операций", this, &TMainForm::ShowJournal);
  menu.addAction("Обмен с прибором", this, &TMainForm::ShowTraffic);
  menu.exec(event->globalPos());
}

}  // namespace vkp::app

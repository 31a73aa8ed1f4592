#include "MainForm.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>

#include "CalibrateForm.h"
#include "DbgForm.h"
#include "QtHost.h"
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
  setFixedSize(1006, 552);
  QCoreApplication::setApplicationName(kDesignedCaption);
  const config::AppSettings settings = config::LoadAppSettings(ini_);
  BuildWindow(settings.service_mode == 1);

  host_ = std::make_unique<QtHost>(this, progress_label_, progress_bar_);
  ops_ = std::make_unique<ops::DeviceOperations>(*host_, image_, editor_,
                                                 options_.locations.data_folder);
  ops_->SetBusyListener([this](bool busy) { SetOperationButtonsEnabled(!busy); });
  ops_->SetJournal(
      std::make_shared<journal::Journal>(journal::JournalFile(options_.locations.data_folder)));

  binder_ = new Binder(this);
  binder_->BindAll(editor_.Controls(), this);
  observer_ = editor_.AddObserver([this](const editor::Control& c) { binder_->Refresh(c); });
  bus_addr_.SetNotifier([this](const editor::Control& c) {
    bus_addr_.SetInvalid(!bus_addr_.Valid());  // notifies again when the mark changes
    binder_->Refresh(c);
    mxFFE_BusAddrChange();
  });
  binder_->Bind(bus_addr_, this);

  setWindowTitle(QString(kDesignedCaption) + "*");
  LoadConnectionSettings(settings, options_.port);

  clb_ = new TCalibrateForm(*ops_, &ini_, this, options_.calibration_clock);
  dbg_ = new TFormDbg(this);
  InstallSystemMenuEntry();
  CenterOnScreen();
}

// The dialogs use the operations, and the widgets' signals reach the binder and the handlers:
// all of them go while the members they use still exist.
TMainForm::~TMainForm() {
  editor_.RemoveObserver(observer_);
  bus_addr_.SetNotifier(nullptr);
  delete clb_;
  delete dbg_;
  delete journal_dialog_;
  delete compare_dialog_;
  delete binder_;
  disconnect(port_combo_->lineEdit(), nullptr, this, nullptr);
  delete panel_;
}

void TMainForm::CenterOnScreen() {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
}

void TMainForm::SetOperationButtonsEnabled(bool enabled) {
  for (QToolButton* button : operation_buttons_)
    button->setEnabled(enabled);
}

void TMainForm::mxFSB_ReadClick() {
  ops_->Read(Connection());
}

void TMainForm::mxFSB_WriteClick() {
  ops_->Write(Connection());
}

void TMainForm::mxFSB_ReadToFileClick() {
  ops_->ReadToFile(Connection());
}

void TMainForm::mxFSB_WriteFromFileClick() {
  ops_->WriteFromFile(Connection());
}

void TMainForm::mxFSB_ResetIntegratorsClick() {
  ops_->ResetIntegrators(Connection());
}

void TMainForm::mxFSB_TimeWriteClick() {
  ops_->SyncClock(Connection());
}

void TMainForm::BPvx31dClick() {
  ops_->WriteSerialNumber(Connection());
}

// The dialog polls the meter shown in the window: the prologue opens the link for it.
void TMainForm::mxFSB_clbClick() {
  if (ops_->Busy()) return;
  if (ops_->ConnectForCalibration(Connection()) != ops::Outcome::kDone) return;
  clb_->SetLaunchValues(ops::CalibrationLaunchValues(editor_));
  clb_->exec();
}

void TMainForm::L_POverClick() {
  if (ops_->Busy()) return;
  dbg_->Fill(image_);
  dbg_->exec();
}

// An operation lets the window process events between register blocks; closing the window
// then would pull the components from under it.
void TMainForm::closeEvent(QCloseEvent* event) {
  if (ops_->Busy()) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

bool TMainForm::AlwaysOnTop() const {
  return on_top_action_ != nullptr && on_top_action_->isChecked();
}

void TMainForm::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  menu.addAction(on_top_action_);
  menu.exec(event->globalPos());
}

}  // namespace vkp::app

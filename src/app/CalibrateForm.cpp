/*
 * Runs the calibration dialog on top of ops::Calibration, which holds the run state. A timer ticks
 * every kTickIntervalMs. With no runner, each tick runs here through TimerTimer. With a runner,
 * Poll reads on the worker and Apply and ShowState run when it completes. Button exchanges wait in
 * pending_ until no tick is in flight, and the dialog stays disabled while they run. The three
 * numeric edits are bound through Binder, and their notifiers pass each new value to the
 * calibration.
 */
#include "CalibrateForm.h"

#include <QCheckBox>
#include <QLabel>
#include <QShowEvent>

#include "GuiThread.h"
#include "Messages.h"
#include "QtHost.h"
#include "Widgets.h"

namespace vkp::app {

using ops::CalibrationChannel;
using ops::CalibrationGroup;

namespace {

// Both reference edits accept up to 5 decimals and values up to 100000.
constexpr int kReferenceDecimals = 5;
constexpr double kReferenceMaximum = 100000;

// Only the name is filled in; the Binder uses it to find the widget of the same object name.
editor::ControlInfo EditInfo(const char* name) {
  return editor::ControlInfo{name, "", "", "", ""};
}

void SetPanelColour(QGroupBox* panel, ops::Rgb rgb) {
  QPalette palette = panel->palette();
  // The Window colour shows only because BuildGroup turns on autoFillBackground for each panel.
  palette.setColor(QPalette::Window, QColor(rgb.r, rgb.g, rgb.b));
  panel->setPalette(palette);
}

}  // namespace

// Members are initialised in declaration order, so host_ exists before calibration_ receives
// *host_.
TCalibrateForm::TCalibrateForm(ops::DeviceOperations& ops, config::IniFile* settings,
                               QWidget* parent, ops::Calibration::TimeSource now)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      host_(std::make_unique<QtHost>(this, nullptr, nullptr)),
      ops_(ops),
      calibration_(std::make_unique<ops::Calibration>(ops, *host_, settings, std::move(now))),
      timer_(new QTimer(this)),
      binder_(new Binder(this)),
      reference_t_(EditInfo("ETEt"), kReferenceDecimals, kReferenceMaximum),
      reference_p_(EditInfo("EPEt"), kReferenceDecimals, kReferenceMaximum),
      auto_stop_interval_(EditInfo("EAutoStop"), 0, ops::kAutoStopIntervalMax) {
  setObjectName("CalibrateForm");
  setWindowTitle("Калибровка каналов температуры и давления");
  setFixedSize(560, 344);
  timer_->setObjectName("Timer");
  timer_->setInterval(ops::kTickIntervalMs);
  connect(timer_, &QTimer::timeout, this, &TCalibrateForm::PollOnWorker);

  // This must come before BindEdit, which looks up "ETEt", "EPEt" and "EAutoStop" among the
  // children. It must also precede ShowSelection and ShowState, which read the widget arrays it
  // fills.
  BuildGroups();

  BindEdit(reference_t_, [this] {
    calibration_->SetReference(CalibrationGroup::kTemperature, reference_t_.Value());
  });
  BindEdit(reference_p_, [this] {
    calibration_->SetReference(CalibrationGroup::kPressure, reference_p_.Value());
  });
  BindEdit(auto_stop_interval_,
           [this] { calibration_->SetAutoStopInterval(auto_stop_interval_.Value()); });
  reference_t_.SetValue(calibration_->Reference(CalibrationGroup::kTemperature));
  reference_p_.SetValue(calibration_->Reference(CalibrationGroup::kPressure));
  auto_stop_interval_.SetValue(calibration_->AutoStopInterval());
  // The worker's changes are shown when its exchange has ended.
  calibration_->SetChangeListener([this] {
    // The listener can also be called while the worker polls. The widgets are then updated later,
    // by the completion callback's ShowState, not from the worker.
    if (OnGuiThread()) ShowState();
  });
  ShowSelection();
  ShowState();
}

TCalibrateForm::~TCalibrateForm() {
  // Teardown order: stop the ticks, wait out any worker exchange, whose callbacks capture this,
  // and detach the listener. Then free the binder before the edits it points to are destroyed, and
  // clear the notifiers that capture this.
  timer_->stop();
  StopExchange();
  calibration_->SetChangeListener(nullptr);
  delete binder_;
  for (editor::NumericEdit* edit : {&reference_t_, &reference_p_, &auto_stop_interval_})
    edit->SetNotifier(nullptr);
}

void TCalibrateForm::BindEdit(editor::NumericEdit& model, const std::function<void()>& apply) {
  // Each change of an edit first redraws its widget, then passes the value on to the calibration.
  model.SetNotifier([this, apply](const editor::Control& control) {
    binder_->Refresh(control);
    apply();
  });
  binder_->Bind(model, this);
}

void TCalibrateForm::SetLaunchValues(const ops::CalibrationLaunch& launch) {
  calibration_->SetLaunchValues(launch);
  findChild<QLabel*>("LTSP")->setText(ToQ(launch.sensor_type));
  findChild<QLabel*>("LDID")->setText(ToQ(launch.current_range));
  reference_t_.SetValue(launch.temperature_reference);
  reference_p_.SetValue(launch.pressure_reference);
}

void TCalibrateForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;  // the window system showed it again, not a new showing
  calibration_->Show();
  findChild<QCheckBox*>("BAutoStop")->setChecked(calibration_->AutoStop());
  auto_stop_interval_.SetValue(calibration_->AutoStopInterval());
  timer_->start();
  ShowState();
}

void TCalibrateForm::TimerTimer() {
  // Any exchange still running on the worker is waited for first, so the calibration is never
  // driven from two threads at once.
  while (Exchanging())
    runner_->Wait(true, true);
  calibration_->Tick();
  ShowState();
}

bool TCalibrateForm::Exchanging() const {
  return runner_ != nullptr && runner_->Busy();
}

void TCalibrateForm::PollOnWorker() {
  if (runner_ == nullptr) {
    TimerTimer();
    return;
  }
  if (runner_->Busy()) return;  // the previous tick is still reading: skip this one
  // The reading is shared, so the worker lambda fills it and the completion lambda applies the
  // same object on the dialog's thread.
  auto reading = std::make_shared<ops::Calibration::TickReading>();
  // Any cancel left over from StopExchange is cleared before a new exchange starts.
  ops_.ResetCancel();
  runner_->Start([this, reading] { *reading = calibration_->Poll(); },
                 [this, reading] {
                   calibration_->Apply(*reading);
                   ShowState();
                   StartPending();
                 });
}

void TCalibrateForm::RunExchange(std::function<void()> exchange) {
  if (runner_ == nullptr) {
    exchange();
    ShowState();
    return;
  }
  // There is a single slot: a second button pressed before the first exchange starts replaces it.
  pending_ = std::move(exchange);
  if (!runner_->Busy()) StartPending();
}

// The dialog's controls stay disabled while a button's exchange reads the run state.
void TCalibrateForm::StartPending() {
  // Called both from RunExchange and after a tick completes, so a button waiting behind a tick
  // starts as soon as the tick ends.
  if (!pending_ || runner_->Busy()) return;
  std::function<void()> exchange = std::move(pending_);
  // The explicit null makes !pending_ true; the state of a moved-from std::function is not
  // otherwise guaranteed.
  pending_ = nullptr;
  setEnabled(false);
  ops_.ResetCancel();
  runner_->Start(std::move(exchange), [this] {
    setEnabled(true);
    ShowState();
  });
}

// A tick in flight ends within a fraction of a second once cancelled; a button's exchange
// runs to its end.
void TCalibrateForm::StopExchange() {
  pending_ = nullptr;
  if (!Exchanging()) return;
  // Cancel, wait for the worker, then clear the cancel so that later exchanges are not cut short.
  ops_.RequestCancel();
  runner_->Wait(true);
  ops_.ResetCancel();
  setEnabled(true);
}

void TCalibrateForm::reject() {
  // Closing is refused while the calibration cannot close, and while the dialog is disabled for a
  // button's exchange.
  if (!calibration_->CanClose()) return;
  if (!isEnabled()) return;  // a button's exchange runs
  StopExchange();
  FormClose();
  QDialog::reject();
}

void TCalibrateForm::FormClose() {
  timer_->stop();
  calibration_->Close();
}

void TCalibrateForm::ShowState() {
  for (int i = 0; i < ops::kCalibrationChannelCount; ++i) {
    const auto channel = static_cast<CalibrationChannel>(i);
    const auto reading = calibration_->Reading(channel);
    const auto mean = calibration_->ShownMean(channel);
    // Old readings are not shown as if they were current; greyed fields are stale.
    const bool stale = calibration_->Stale();
    readings_[i]->setText(stale     ? ToQ(ops::kNoLink)
                          : reading ? ToQ(ops::Calibration::FormatValue(*reading))
                                    : QString());
    readings_[i]->setEnabled(!stale);
    means_[i]->setText(mean ? ToQ(ops::Calibration::FormatValue(*mean)) : QString());
    means_[i]->setEnabled(!calibration_->MeanStale(channel));
  }
  for (const CalibrationGroup group :
       {CalibrationGroup::kTemperature, CalibrationGroup::kPressure}) {
    // panels_ was filled by BuildGroup at the index of each group.
    SetPanelColour(panels_[static_cast<int>(group)], calibration_->PanelColour(group));
  }
}

void TCalibrateForm::ShowSelection() {
  for (int i = 0; i < ops::kCalibrationChannelCount; ++i) {
    // Every selector is re-read from the model, so the widgets match whatever selection the model
    // kept.
    selectors_[i]->setChecked(calibration_->Selected(static_cast<CalibrationChannel>(i)));
  }
}

void TCalibrateForm::SelectChannel(CalibrationChannel channel, bool selected) {
  calibration_->SetSelected(channel, selected);
  ShowSelection();
}

}  // namespace vkp::app

// The calibration dialog of the temperature and pressure channels. The run logic is
// ops::Calibration; the dialog forwards its events there and shows its state.
#pragma once

#include <QAbstractButton>
#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QTimer>
#include <array>
#include <memory>

#include "Binder.h"
#include "Calibration.h"
#include "Controls.h"

namespace vkp::app {

class OperationRunner;
class QtHost;

class TCalibrateForm : public QDialog {
  Q_OBJECT

 public:
  // `now` is the clock of the runs (null: the steady clock); tests pass their own.
  TCalibrateForm(ops::DeviceOperations& ops, config::IniFile* settings, QWidget* parent = nullptr,
                 ops::Calibration::TimeSource now = nullptr);
  ~TCalibrateForm() override;

  // What the main window fills in before showing the dialog.
  void SetLaunchValues(const ops::CalibrationLaunch& launch);
  ops::Calibration& Calibration() { return *calibration_; }
  QtHost& Host() { return *host_; }
  // The polling timer (500 ms; tests may shorten it).
  QTimer* Timer() const { return timer_; }

  // One tick on this thread (tests and pictures drive the dialog with it).
  void TimerTimer();
  // Runs the meter exchanges of the ticks and of the buttons on this worker, so that a silent
  // meter does not stop the dialog; null runs them on the dialog's thread.
  void SetRunner(OperationRunner* runner) { runner_ = runner; }
  // True while an exchange of the dialog runs on the worker.
  bool Exchanging() const;

 public slots:
  // Closing goes through here (Esc, "Закрыть ", the window's close button): refused while a
  // run is active.
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  struct GroupLayout;
  void BuildGroups();
  void BuildGroup(const GroupLayout& layout);
  void BuildBottomRow();
  void SelectChannel(ops::CalibrationChannel channel, bool selected);
  void BindEdit(editor::NumericEdit& model, const std::function<void()>& apply);
  void FormClose();
  void ShowState();
  void ShowSelection();
  void PollOnWorker();
  // Runs a button's exchange on the worker (at once, or after the tick in flight).
  void RunExchange(std::function<void()> exchange);
  void StartPending();
  void StopExchange();

  std::unique_ptr<QtHost> host_;
  ops::DeviceOperations& ops_;
  OperationRunner* runner_ = nullptr;
  std::function<void()> pending_;  // a button's exchange waiting for the tick in flight
  std::unique_ptr<ops::Calibration> calibration_;
  QTimer* timer_;
  Binder* binder_;
  // The dialog's own entry fields, with the numeric edit's entry rules.
  editor::NumericEdit reference_t_;
  editor::NumericEdit reference_p_;
  editor::NumericEdit auto_stop_interval_;
  std::array<QGroupBox*, 2> panels_{};  // by ops::CalibrationGroup
  std::array<QAbstractButton*, ops::kCalibrationChannelCount> selectors_{};
  std::array<QLineEdit*, ops::kCalibrationChannelCount> readings_{};
  std::array<QLineEdit*, ops::kCalibrationChannelCount> means_{};
};

}  // namespace vkp::app

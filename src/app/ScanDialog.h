// The search for meters on the window's port: every address 0..127 asked for its identifier at
// one speed or all three, on the worker, with progress and "Отмена". A double click on a found
// meter (or Enter) chooses it: the dialog closes accepted and Chosen() holds its connection.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cstdint>
#include <memory>
#include <optional>

#include "Operations.h"
#include "Scan.h"

namespace vkp::app {

class OperationRunner;

class ScanDialog : public QDialog {
  Q_OBJECT

 public:
  struct Choice {
    QString port;
    uint32_t speed = 0;
    int address = 0;
  };
  // Told of the search's start and end, as lines for the window's operations panel.
  using Logger = std::function<void(const QString& line)>;

  // port and speed: the window's connection; the speed is preselected. The search runs on
  // runner and stops through the cancel flag of ops.
  ScanDialog(OperationRunner& runner, ops::DeviceOperations& ops, QString port, uint32_t speed,
             QWidget* parent);
  // A search still running is cancelled and waited for.
  ~ScanDialog() override;

  // Starts the search with the speed chosen in the dialog; ignored while one runs.
  void Start();
  // Asks the running search to stop.
  void Cancel();
  bool Running() const { return running_; }
  // The wait for the first byte of an answer at each address (default 40 ms).
  void SetTimeout(uint32_t ms) { timeout_ms_ = ms; }
  void SetLogger(Logger logger) { logger_ = std::move(logger); }
  void SetTrace(zmk::TzmkModBusProtocol::FrameObserver trace) { trace_ = std::move(trace); }

  const std::optional<Choice>& Chosen() const { return chosen_; }
  QTableWidget* Results() const { return table_; }
  QLabel* Status() const { return status_; }

  void reject() override;

 private:
  QHBoxLayout* BuildSearchLine(uint32_t speed);
  void BuildProgress(QVBoxLayout* layout);
  QHBoxLayout* BuildButtons();
  void Choose(int row);
  void AddHit(const ops::ScanHit& hit);
  void ShowProgress(int done, int total, uint32_t speed);
  void Finished(const ops::ScanResult& result);
  void SetRunning(bool running);
  std::vector<uint32_t> ChosenSpeeds() const;

  OperationRunner& runner_;
  ops::DeviceOperations& ops_;
  QString port_;
  uint32_t timeout_ms_ = 40;
  Logger logger_;
  zmk::TzmkModBusProtocol::FrameObserver trace_;
  bool running_ = false;
  bool close_when_done_ = false;
  std::optional<Choice> chosen_;

  QComboBox* speed_ = nullptr;
  QPushButton* start_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* close_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QLabel* status_ = nullptr;
  QTableWidget* table_ = nullptr;
};

}  // namespace vkp::app

/*
 * Searches for meters on one port by polling addresses from kFirstAddress to ops::kMaxAddress, at
 * one speed or at every speed in the table, with ops::ScanLine on the runner's worker thread. The
 * worker's progress and hit callbacks are posted back as queued calls, so the table, bar and label
 * are changed only on the dialog's thread. The finish callback holds a QPointer, so it does
 * nothing once the dialog is gone. While running_ is set, choosing a row or closing only asks for
 * cancellation; Finished then accepts or rejects once the search has ended.
 */
#include "ScanDialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPointer>
#include <QVBoxLayout>

#include "GuiThread.h"
#include "Messages.h"
#include "QtHost.h"
#include "Settings.h"
#include "Widgets.h"

namespace vkp::app {
namespace {

// Used both as the combo box item and as the speed text in the log.
constexpr const char* kAllSpeeds = "Все скорости";
constexpr int kFirstAddress = 0;

QString Speed(uint32_t speed) {
  return QString::number(speed) + " бит/с";
}

QTableWidget* ResultsTable(QWidget* parent) {
  auto* table = new QTableWidget(0, 3, parent);
  table->setObjectName("ScanResults");
  table->setHorizontalHeaderLabels({"Адрес", "Скорость, бит/с", "Идентификатор"});
  table->verticalHeader()->hide();
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Only one row can be selected, and Choose reads that row.
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setWordWrap(false);
  table->horizontalHeader()->setStretchLastSection(true);
  table->setColumnWidth(0, 70);
  table->setColumnWidth(1, 120);
  return table;
}

}  // namespace

ScanDialog::ScanDialog(OperationRunner& runner, ops::DeviceOperations& ops, QString port,
                       uint32_t speed, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      runner_(runner),
      ops_(ops),
      port_(std::move(port)) {
  setObjectName("ScanDialog");
  setWindowTitle("Поиск приборов");
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(BuildSearchLine(speed));
  BuildProgress(layout);
  table_ = ResultsTable(this);
  // The column argument is ignored; a double click chooses the whole row.
  connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { Choose(row); });
  layout->addWidget(table_);
  layout->addWidget(new QLabel(
      "Двойной щелчок по строке (или «Выбрать») переносит порт, скорость и адрес в окно.", this));
  layout->addLayout(BuildButtons());
  resize(560, 380);
}

QHBoxLayout* ScanDialog::BuildSearchLine(uint32_t speed) {
  auto* line = new QHBoxLayout();
  auto* port_label = new QLabel("Порт: " + (port_.isEmpty() ? "не выбран" : port_), this);
  port_label->setObjectName("ScanPort");
  port_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  line->addWidget(port_label, 1);
  auto* speed_label = new QLabel("&Скорость:", this);
  line->addWidget(speed_label);
  speed_ = MakeComboBox(this);
  speed_->setObjectName("ScanSpeed");
  for (uint32_t s : config::kSpeedTable)
    speed_->addItem(QString::number(s), s);
  speed_->addItem(kAllSpeeds, 0u);
  const int preselected = speed_->findData(speed);
  // A speed that is not in the table matches no item, so the "all speeds" item is chosen instead.
  speed_->setCurrentIndex(preselected >= 0 ? preselected : speed_->count() - 1);
  speed_label->setBuddy(speed_);
  line->addWidget(speed_);
  start_ = new QPushButton("&Начать поиск", this);
  start_->setObjectName("ScanStart");
  start_->setDefault(true);
  connect(start_, &QPushButton::clicked, this, &ScanDialog::Start);
  line->addWidget(start_);
  return line;
}

void ScanDialog::BuildProgress(QVBoxLayout* layout) {
  bar_ = new QProgressBar(this);
  bar_->setObjectName("ScanProgress");
  bar_->setTextVisible(false);
  // The range 0..1 with value 0 shows an empty bar until Start sets the real range.
  bar_->setRange(0, 1);
  bar_->setValue(0);
  layout->addWidget(bar_);
  status_ =
      new QLabel("Адреса 0-127 опрашиваются по одному; найденные приборы появятся ниже.", this);
  status_->setObjectName("ScanStatus");
  layout->addWidget(status_);
}

QHBoxLayout* ScanDialog::BuildButtons() {
  auto* buttons = new QHBoxLayout();
  cancel_ = new QPushButton("Отмена", this);
  cancel_->setObjectName("ScanCancel");
  cancel_->setToolTip("Прервать поиск (Esc)");
  // Without auto-default, Enter does not press Cancel or Close while the focus is elsewhere.
  cancel_->setAutoDefault(false);
  cancel_->hide();
  connect(cancel_, &QPushButton::clicked, this, &ScanDialog::Cancel);
  buttons->addWidget(cancel_);
  buttons->addStretch(1);
  auto* choose = new QPushButton("&Выбрать", this);
  choose->setObjectName("ScanChoose");
  choose->setEnabled(false);
  connect(choose, &QPushButton::clicked, this, [this] { Choose(table_->currentRow()); });
  // Choose is enabled only while there is a current row; currentCellChanged passes the new row
  // first.
  connect(table_, &QTableWidget::currentCellChanged, choose,
          [choose](int row) { choose->setEnabled(row >= 0); });
  buttons->addWidget(choose);
  close_ = new QPushButton("&Закрыть", this);
  close_->setObjectName("ScanClose");
  close_->setAutoDefault(false);
  // Goes through the overridden reject, so Close also stops a running search first.
  connect(close_, &QPushButton::clicked, this, &ScanDialog::reject);
  buttons->addWidget(close_);
  return buttons;
}

ScanDialog::~ScanDialog() {
  // The worker job captures this, so a running search is cancelled and waited for before the
  // dialog's members go away.
  if (running_) {
    ops_.RequestCancel();
    runner_.Wait(false);
  }
}

std::vector<uint32_t> ScanDialog::ChosenSpeeds() const {
  const uint32_t speed = speed_->currentData().toUInt();
  // Item data 0 is the "all speeds" entry; any other value is the single speed chosen.
  if (speed != 0) return {speed};
  return {std::begin(config::kSpeedTable), std::end(config::kSpeedTable)};
}

void ScanDialog::Start() {
  // Refuses to start while this search or any other operation on the runner is running.
  if (running_ || runner_.Busy()) return;
  ops::ScanSettings settings;
  settings.port = port_.trimmed().toStdString();
  settings.speeds = ChosenSpeeds();
  settings.first_address = kFirstAddress;
  settings.last_address = ops::kMaxAddress;
  settings.timeout_ms = timeout_ms_;
  settings.trace = trace_;
  // The scan watches the operations' own cancel flag, so Cancel's RequestCancel reaches it;
  // ResetCancel below clears an earlier request before the start.
  settings.cancel = &ops_.CancelFlag();

  table_->setRowCount(0);
  chosen_.reset();
  ops_.ResetCancel();
  SetRunning(true);
  // One step for each address at each speed; for example, addresses 0 to 127 at two speeds give a
  // maximum of 128 × 2 = 256.
  bar_->setRange(0, (settings.last_address - settings.first_address + 1) *
                        static_cast<int>(settings.speeds.size()));
  bar_->setValue(0);
  if (logger_) {
    const QString speeds = settings.speeds.size() == 1 ? Speed(settings.speeds[0]) : kAllSpeeds;
    logger_("Поиск: начато, " + port_ + ", " + speeds);
  }
  // Shared between the job, which fills it, and the finish callback, which reads it.
  auto result = std::make_shared<ops::ScanResult>();
  auto job = [this, settings, result] {
    *result = ops::ScanLine(
        settings,
        [this](int done, int total, uint32_t speed) {
          // The callback runs on the worker, so the update is queued to the dialog's thread
          // instead of touching widgets there.
          QMetaObject::invokeMethod(
              this, [this, done, total, speed] { ShowProgress(done, total, speed); },
              Qt::QueuedConnection);
        },
        [this](const ops::ScanHit& hit) {
          QMetaObject::invokeMethod(
              this, [this, hit] { AddHit(hit); }, Qt::QueuedConnection);
        });
  };
  QPointer<ScanDialog> self(this);
  // The QPointer becomes null if the dialog was destroyed, so Finished is skipped then.
  runner_.Start(std::move(job), [self, result] {
    if (self) self->Finished(*result);
  });
}

void ScanDialog::Cancel() {
  // Only requests the stop; the controls are restored when Finished runs.
  if (running_) ops_.RequestCancel();
}

// Esc and the close button stop a running search first; the dialog closes once it has ended.
void ScanDialog::reject() {
  if (running_) {
    // Remembered so that Finished closes the dialog once the search has stopped.
    close_when_done_ = true;
    Cancel();
    return;
  }
  QDialog::reject();
}

void ScanDialog::SetRunning(bool running) {
  running_ = running;
  speed_->setEnabled(!running);
  start_->setEnabled(!running);
  cancel_->setVisible(running);
  if (running) {
    // The focus moves to Cancel while running and back to Start afterwards.
    cancel_->setFocus();
  } else {
    start_->setFocus();
  }
  setCursor(running ? Qt::BusyCursor : Qt::ArrowCursor);
}

void ScanDialog::AddHit(const ops::ScanHit& hit) {
  const int row = table_->rowCount();
  table_->insertRow(row);
  auto* address = new QTableWidgetItem(QString::number(hit.address));
  // The numbers are kept as item data, so Choose reads them back without parsing the displayed
  // text.
  address->setData(Qt::UserRole, hit.address);
  address->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  table_->setItem(row, 0, address);
  auto* speed = new QTableWidgetItem(QString::number(hit.speed));
  speed->setData(Qt::UserRole, hit.speed);
  speed->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  table_->setItem(row, 1, speed);
  table_->setItem(row, 2, new QTableWidgetItem(ToQ(hit.identifier)));
  // The first hit becomes the current row, which also enables Choose.
  if (table_->currentRow() < 0) table_->setCurrentCell(row, 0);
}

void ScanDialog::ShowProgress(int done, int total, uint32_t speed) {
  // Both the maximum and the value come from the scan, because its total is authoritative over the
  // estimate made in Start.
  bar_->setMaximum(total);
  bar_->setValue(done);
  // done counts probes across all speeds, so it is reduced to the address within the current
  // speed. With 128 addresses, done = 130 gives (130 − 1) % 128 = 1, which is address 1 of the
  // second speed.
  const int address = kFirstAddress + (done - 1) % (ops::kMaxAddress - kFirstAddress + 1);
  status_->setText(QString("Поиск: %1, адрес %2; найдено: %3")
                       .arg(Speed(speed))
                       .arg(address)
                       .arg(table_->rowCount()));
}

void ScanDialog::Finished(const ops::ScanResult& result) {
  SetRunning(false);
  const int found = table_->rowCount();
  QString text;
  if (!result.ok) {
    // The cause comes from the last exchange error when there is one, and otherwise the port is
    // taken to be missing or busy; an empty port name gets the cause saying no port was chosen.
    const std::string cause = result.last_error != 0 ? ops::ExchangeCause(result.last_error, 0)
                                                     : std::string(ops::kCausePortMissingOrBusy);
    text = "Поиск прерван: порт не открыт";
    const std::string port = port_.toStdString();
    QMessageBox::critical(
        this, ToQ(ops::kTitleError),
        MessageText(ops::WithCause(ops::kMsgPortNotOpened, port.empty() ? ops::kCauseNoPort : cause,
                                   port)));
  } else if (result.cancelled) {
    // A cancelled search still reports how many meters were found before it stopped.
    text = QString("Поиск отменён; найдено приборов: %1").arg(found);
  } else if (found == 0) {
    text = ToQ(ops::kMsgNoMeterFound);
  } else {
    text = QString("Поиск завершён; найдено приборов: %1").arg(found);
  }
  status_->setText(text);
  if (found > 0) {
    // After hits, Enter chooses the current row instead of starting another search.
    if (auto* choose = findChild<QPushButton*>("ScanChoose")) choose->setDefault(true);
    table_->setFocus();
  }
  if (logger_) logger_(text);
  // A row chosen during the search takes precedence over a pending close, so the dialog accepts
  // it.
  if (chosen_) {
    accept();
  } else if (close_when_done_) {
    QDialog::reject();
  }
}

void ScanDialog::Choose(int row) {
  // Ignores an invalid row, such as the -1 that currentRow gives when no row is current.
  if (row < 0 || row >= table_->rowCount()) return;
  // The choice stores the trimmed port, the speed from column 1 and the address from column 0.
  chosen_ = Choice{port_.trimmed(), table_->item(row, 1)->data(Qt::UserRole).toUInt(),
                   table_->item(row, 0)->data(Qt::UserRole).toInt()};
  if (running_) {
    Cancel();  // accepted once the search has ended
    return;
  }
  accept();
}

}  // namespace vkp::app

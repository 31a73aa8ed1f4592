// The calibration dialog's two groups and its bottom row.
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "CalibrateForm.h"
#include "Widgets.h"

namespace vkp::app {

using ops::CalibrationChannel;
using ops::CalibrationGroup;

namespace {

// One channel's column in a group: its heading and the object names of its widgets.
struct ChannelLayout {
  CalibrationChannel channel;
  const char* caption;   // panel heading
  const char* selector;  // checkbox (temperatures) or radio button (pressures)
  const char* reading;   // current reading
  const char* mean;      // running mean
};

// Columns step 8 px wider than they are, leaving an 8 px gap. The reference column sits at x = 8,
// and channels sit at 144, 280 and 416; the last ends at 544, the panel's width.
constexpr int kPanelWidth = 128;
constexpr int kPanelStep = 136;

// Read-only with no focus, so Tab passes over the displayed values.
QLineEdit* ReadOnlyEdit(QWidget* parent, const char* name, const QRect& rect) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setGeometry(rect);
  edit->setReadOnly(true);
  edit->setFocusPolicy(Qt::NoFocus);
  return edit;
}

// With autoDefault off, pressing Enter in an edit does not press this button through the dialog's
// default-button handling.
QPushButton* Button(QWidget* parent, const char* name, const char* caption, const QRect& rect) {
  auto* button = new QPushButton(ToQ(caption), parent);
  button->setObjectName(name);
  button->setGeometry(rect);
  button->setAutoDefault(false);
  return button;
}

}  // namespace

// Everything that differs between the temperature and pressure groups; BuildGroup lays out both
// from it.
struct TCalibrateForm::GroupLayout {
  CalibrationGroup group;
  const char* caption;
  const char* panel;  // object name of the group panel
  int top;
  const char* reference;  // reference edit
  const char* source;     // label of the sensor type or current range
  const char* mean_row;   // caption of the row of means
  std::vector<ChannelLayout> channels;
  const char* start;
  const char* stop;
  const char* write;
};

void TCalibrateForm::BuildGroups() {
  // The temperature group is at y = 8 and the pressure group at y = 158; with a panel height of
  // 144, this leaves a 6 px gap.
  BuildGroup({CalibrationGroup::kTemperature,
              " Температуры ",
              "mxFlatPanel3",
              8,
              "ETEt",
              "LTSP",
              "Изм. Rt",
              {{CalibrationChannel::kT1, "Т1", "CBT1", "ET1", "ET1acc"},
               {CalibrationChannel::kT2, "Т2", "CBT2", "ET2", "ET2Acc"},
               {CalibrationChannel::kT3, "Т3", "CBT3", "ET3", "ET3Acc"}},
              "BStartT",
              "BStopT",
              "BWriteT"});
  BuildGroup({CalibrationGroup::kPressure,
              " Давления ",
              "mxFlatPanel6",
              158,
              "EPEt",
              "LDID",
              "Изм. I",
              {{CalibrationChannel::kP1, "Р1", "RBP1", "EP1", "EP1Acc"},
               {CalibrationChannel::kP2, "Р2", "RBP2", "EP2", "EP2Acc"}},
              "BStartP",
              "BStopP",
              "BWriteP"});
  BuildBottomRow();
}

void TCalibrateForm::BuildGroup(const GroupLayout& layout) {
  auto* panel = MakeGroup(this, ToQ(layout.caption), QRect(8, layout.top, 544, 144));
  panel->setObjectName(layout.panel);
  panel->setAutoFillBackground(true);
  // ShowState colours the panel through this slot; the palette's Window colour needs
  // autoFillBackground.
  panels_[static_cast<int>(layout.group)] = panel;

  auto* reference = MakeGroup(panel, "Эталон", QRect(8, 18, kPanelWidth, 52));
  auto* edit = new QLineEdit(reference);
  edit->setObjectName(layout.reference);
  edit->setGeometry(8, 22, kPanelWidth - 16, 20);
  auto* source = MakeLabel(panel, "", QRect(8, 106, 256, 20));
  source->setObjectName(layout.source);
  MakeLabel(panel, ToQ(layout.mean_row), QRect(8, 76, kPanelWidth - 4, 20),
            Qt::AlignRight | Qt::AlignVCenter);

  QButtonGroup* exclusive = nullptr;
  // QButtonGroup is exclusive by default, so only one pressure channel can be chosen; temperature
  // checkboxes are independent.
  if (layout.group == CalibrationGroup::kPressure) exclusive = new QButtonGroup(panel);
  int left = 8 + kPanelStep;
  for (const ChannelLayout& ch : layout.channels) {
    auto* box = MakeGroup(panel, ToQ(ch.caption), QRect(left, 18, kPanelWidth, 52));
    QAbstractButton* selector = nullptr;
    if (exclusive != nullptr) {
      selector = new QRadioButton(box);
      exclusive->addButton(selector);
    } else {
      selector = new QCheckBox(box);
    }
    selector->setObjectName(ch.selector);
    selector->setGeometry(8, 22, 20, 20);
    const CalibrationChannel channel = ch.channel;
    // clicked is emitted for user clicks, not for setChecked, so ShowSelection does not call back
    // into SelectChannel.
    connect(selector, &QAbstractButton::clicked, this,
            [this, channel](bool checked) { SelectChannel(channel, checked); });
    selectors_[static_cast<int>(channel)] = selector;
    // The reading sits inside the channel's box; the mean is on the panel's row at y = 76, under
    // the same column.
    readings_[static_cast<int>(channel)] =
        ReadOnlyEdit(box, ch.reading, QRect(30, 22, kPanelWidth - 38, 20));
    means_[static_cast<int>(channel)] =
        ReadOnlyEdit(panel, ch.mean, QRect(left + 30, 76, kPanelWidth - 38, 20));
    left += kPanelStep;
  }

  const CalibrationGroup group = layout.group;
  // Start and Stop call the calibration directly; Write goes through RunExchange, so it may run on
  // the worker after the tick in flight.
  connect(Button(panel, layout.start, "Старт", QRect(280, 104, 80, 26)), &QPushButton::clicked,
          this, [this, group] { calibration_->Start(group); });
  connect(Button(panel, layout.stop, "Стоп", QRect(368, 104, 80, 26)), &QPushButton::clicked, this,
          [this, group] { calibration_->Stop(group); });
  connect(Button(panel, layout.write, "Запись", QRect(456, 104, 80, 26)), &QPushButton::clicked,
          this, [this, group] { RunExchange([this, group] { calibration_->Write(group); }); });
}

void TCalibrateForm::BuildBottomRow() {
  auto* auto_stop = new QCheckBox("Автоостанов, сек", this);
  auto_stop->setObjectName("BAutoStop");
  auto_stop->setGeometry(16, 312, 126, 22);
  connect(auto_stop, &QCheckBox::clicked, this,
          [this](bool checked) { calibration_->SetAutoStop(checked); });
  // The constructor binds this edit to auto_stop_interval_ by the name "EAutoStop".
  auto* interval = new QLineEdit(this);
  interval->setObjectName("EAutoStop");
  interval->setGeometry(144, 313, 48, 20);
  connect(Button(this, "mxFlatSpeedButton1", "Сброс калибровочных коэффициентов",
                 QRect(204, 310, 236, 26)),
          &QPushButton::clicked, this,
          [this] { RunExchange([this] { calibration_->ResetCoefficients(); }); });
  // close() on a dialog goes through reject(), so this button is refused in the same cases as Esc.
  connect(Button(this, "BClose", "Закрыть ", QRect(452, 310, 100, 26)), &QPushButton::clicked, this,
          &TCalibrateForm::close);
}

}  // namespace vkp::app

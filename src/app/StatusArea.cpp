// The strip under the editor: the meter last talked to, the last operation and its result,
// "Отмена" while an operation runs, and the buttons of the "Журнал" and "Обмен" panels.
#include <QHBoxLayout>
#include <QShortcut>

#include "FrameTrace.h"
#include "LogPanel.h"
#include "MainForm.h"
#include "QtHost.h"
#include "Widgets.h"

namespace vkp::app {

void TMainForm::BuildStatusArea() {
  // Placed at fixed coordinates directly under the panel, not managed by a layout.
  auto* strip = new QWidget(content_);
  strip->setObjectName("StatusArea");
  strip->setGeometry(0, kPanelHeight, kPanelWidth, kStatusHeight);
  auto* layout = new QHBoxLayout(strip);
  layout->setContentsMargins(16, 0, 8, 2);
  layout->setSpacing(8);

  // Hidden from the start; the same slot is reached by Escape.
  cancel_button_ = new QPushButton("Отмена", strip);
  cancel_button_->setObjectName("CancelOperation");
  cancel_button_->setToolTip("Прервать операцию с прибором (Esc)");
  // Auto-default is off, so the button never becomes a dialog's default that Enter would press.
  cancel_button_->setAutoDefault(false);
  cancel_button_->hide();
  connect(cancel_button_, &QPushButton::clicked, this, &TMainForm::CancelOperation);
  layout->addWidget(cancel_button_);

  status_meter_ = new QLabel("Прибор: нет связи", strip);
  status_meter_->setObjectName("StatusMeter");
  status_meter_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // The meter label gets 3 parts of the spare width and the operation label 2.
  layout->addWidget(status_meter_, 3);
  status_operation_ = new QLabel(strip);
  status_operation_->setObjectName("StatusOperation");
  status_operation_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(status_operation_, 2);

  // The panels are children of the window, not of the strip, so they are independent of its fixed
  // size.
  journal_ = new TLogPanel("Journal", "Журнал операций", "journal", this);
  traffic_ = new TLogPanel("Traffic", "Обмен с прибором", "traffic", this);
  // Captures the strip and layout by reference; it is used only inside this function.
  auto add_button = [&](const char* name, const char* caption, const char* tip,
                        void (TMainForm::*show)()) {
    auto* button = new QPushButton(caption, strip);
    button->setObjectName(name);
    button->setToolTip(tip);
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, show);
    layout->addWidget(button);
  };
  add_button("ShowJournal", "&Журнал", "Операции с начала работы программы",
             &TMainForm::ShowJournal);
  add_button("ShowTraffic", "О&бмен", "Кадры, отправленные прибору и принятые от него",
             &TMainForm::ShowTraffic);

  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  // WindowShortcut makes Escape cancel whichever child of the window has focus.
  escape->setContext(Qt::WindowShortcut);
  connect(escape, &QShortcut::activated, this, &TMainForm::CancelOperation);
}

// Frames come from the worker: each becomes a line queued to the panel.
zmk::TzmkModBusProtocol::FrameObserver TMainForm::TrafficObserver() {
  // The observer keeps the panel pointer rather than the form itself.
  TLogPanel* panel = traffic_;
  return [panel](bool sent, const uint8_t* data, std::size_t size) {
    // The line is built on the calling thread; only the finished string is queued.
    const QString line = ToQ(ops::TraceLine(ops::TimestampNow(), sent, data, size));
    // A queued call makes Append run in the panel's own thread, not on the worker that delivered
    // the frame.
    QMetaObject::invokeMethod(
        panel, [panel, line] { panel->Append(line); }, Qt::QueuedConnection);
  };
}

void TMainForm::ConnectTraffic() {
  ops_->Dlx1204().SetFrameObserver(TrafficObserver());
  // Only error messages reach the journal; newlines become two spaces so each error stays one
  // line.
  host_->SetMessageListener([this](ops::MessageIcon icon, const QString& text) {
    if (icon == ops::MessageIcon::Error)
      LogOperation("Ошибка: " + QString(text).replace('\n', "  "));
  });
}

}  // namespace vkp::app

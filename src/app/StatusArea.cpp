// The strip under the editor: the meter last talked to, the last operation and its result,
// "Отмена" while an operation runs, and the buttons of the "Журнал" and "Обмен" panels.
#include <QHBoxLayout>
#include <QShortcut>

#include "MainForm.h"
#include "Widgets.h"

namespace vkp::app {

void TMainForm::BuildStatusArea() {
  auto* strip = new QWidget(this);
  strip->setObjectName("StatusArea");
  strip->setGeometry(0, kPanelHeight, kPanelWidth, kStatusHeight);
  auto* layout = new QHBoxLayout(strip);
  layout->setContentsMargins(16, 0, 8, 2);
  layout->setSpacing(8);

  cancel_button_ = new QPushButton("Отмена", strip);
  cancel_button_->setObjectName("CancelOperation");
  cancel_button_->setToolTip("Прервать операцию с прибором (Esc)");
  cancel_button_->setAutoDefault(false);
  cancel_button_->hide();
  connect(cancel_button_, &QPushButton::clicked, this, &TMainForm::CancelOperation);
  layout->addWidget(cancel_button_);
  layout->addStretch(1);

  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WindowShortcut);
  connect(escape, &QShortcut::activated, this, &TMainForm::CancelOperation);
}

}  // namespace vkp::app

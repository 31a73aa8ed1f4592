#include "Widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>

namespace vkp::app {

using editor::ControlKind;

QString ToQ(std::string_view text) {
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    emit clicked();
  }
}

QWidget* CreateControlWidget(const editor::Control& control, QWidget* parent) {
  QWidget* widget = nullptr;
  switch (control.Kind()) {
    case ControlKind::kNumeric:
    case ControlKind::kText:
      widget = new QLineEdit(parent);
      break;
    case ControlKind::kSelector: {
      auto* combo = new QComboBox(parent);
      for (const std::string& item : static_cast<const editor::Selector&>(control).Items()) {
        combo->addItem(ToQ(item));
      }
      widget = combo;
      break;
    }
    case ControlKind::kCheck:
      widget = new QCheckBox(ToQ(control.Caption()), parent);
      break;
    case ControlKind::kLabel:
      widget = new QLabel(ToQ(control.Caption()), parent);
      break;
  }
  widget->setObjectName(ToQ(control.Name()));
  return widget;
}

QGroupBox* MakeGroup(QWidget* parent, const QString& caption, const QRect& rect) {
  auto* group = new QGroupBox(caption, parent);
  group->setGeometry(rect);
  return group;
}

QLabel* MakeLabel(QWidget* parent, const QString& text, const QRect& rect,
                  Qt::Alignment alignment) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(rect);
  label->setAlignment(alignment);
  return label;
}

}  // namespace vkp::app

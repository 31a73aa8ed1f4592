/*
 * Qt helpers shared by the windows. One stateless event filter holds the input rules. It passes
 * wheel turns over an unfocused widget on instead of letting them change it. It also turns a plain
 * Enter or Return on a button into an animated click. MakeComboBox and ClickOnEnter install that
 * filter. CreateControlWidget builds the widget for an editor control from its kind and names it
 * after the control.
 */
#include "Widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

namespace vkp::app {

using editor::ControlKind;

QString ToQ(std::string_view text) {
  // The length is passed explicitly, since a string_view need not end in a NUL.
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

namespace {

// Shared by every widget it guards; it keeps no state.
class InputGuard : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Wheel) {
      // Only wheel events on widgets reach this branch, because the filter is installed only on
      // widgets.
      auto* widget = static_cast<QWidget*>(watched);
      if (!widget->hasFocus()) {
        event->ignore();  // passed on to the parent
        // Returning true keeps the unfocused widget from changing; the ignored event then moves on
        // to its parent.
        return true;
      }
    } else if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      auto* button = qobject_cast<QAbstractButton*>(watched);
      // Only unmodified Enter or Return is taken, so combinations such as Ctrl+Enter reach the
      // button unchanged.
      if (button != nullptr && (key == Qt::Key_Return || key == Qt::Key_Enter) &&
          static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
        // animateClick shows the press and emits clicked, and returning true consumes the key.
        button->animateClick();
        return true;
      }
    }
    // Every other event continues to the widget as usual.
    return false;
  }
};

InputGuard* Guard() {
  // Created on first use and never deleted; the one instance serves every guarded widget.
  static auto* guard = new InputGuard;  // lives as long as the program
  return guard;
}

}  // namespace

QComboBox* MakeComboBox(QWidget* parent) {
  auto* combo = new QComboBox(parent);
  combo->setFocusPolicy(Qt::StrongFocus);  // a wheel turn gives it no focus
  combo->installEventFilter(Guard());
  return combo;
}

void ClickOnEnter(QAbstractButton* button) {
  button->installEventFilter(Guard());
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  // Emitted only when the left button is released inside the label, so dragging off it cancels the
  // click.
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
      auto* combo = MakeComboBox(parent);
      // The kind kSelector is taken to mean that the control is an editor::Selector.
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
  // The object name matches the control's name, so the widget can be found by findChild.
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

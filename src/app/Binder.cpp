/*
 * Keeps a two-way link between editor controls and widgets, keyed by control pointer in widgets_.
 * Bind finds the widget by the control's name and checks that its Qt type fits the control's kind.
 * It then shows the model's state and connects the user signal for that kind. A user action is
 * passed to the model first, and the widget is then redrawn from the model, so anything the model
 * refused or reformatted replaces what was typed. Changes that start in the model reach the widget
 * through Refresh, which the model's observer calls.
 */
#include "Binder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>

namespace vkp::app {

using editor::CheckBox;
using editor::Control;
using editor::ControlKind;
using editor::Label;
using editor::NumericEdit;
using editor::Selector;
using editor::TextEdit;

namespace {

QString ToQ(const std::string& text) {
  return QString::fromStdString(text);
}

// Used only for kNumeric and kText controls: a numeric control yields NumericEdit's text, and
// every other kind is read as TextEdit.
const std::string& EditText(const Control& control) {
  return control.Kind() == ControlKind::kNumeric ? static_cast<const NumericEdit&>(control).Text()
                                                 : static_cast<const TextEdit&>(control).Text();
}

// Shows text in an edit; while the user types, the cursor keeps its place relative to the end
// of what was typed, so a refused or replaced character does not move it elsewhere.
void ShowEditText(QLineEdit* edit, const QString& text) {
  if (edit->text() == text) return;
  // The cursor keeps its distance from the end. If "1a2" is shown with the cursor at 2 and the
  // model keeps "12", the cursor becomes 2 + (2 - 3) = 1, just after the "1".
  const int cursor = edit->cursorPosition() + int(text.size() - edit->text().size());
  edit->setText(text);
  // The cursor is restored only while the user is in the field; the clamp keeps it within the new
  // text.
  if (edit->hasFocus()) edit->setCursorPosition(std::clamp(cursor, 0, int(text.size())));
}

}  // namespace

bool Binder::Fits(const Control& control, const QWidget* widget) {
  switch (control.Kind()) {
    case ControlKind::kNumeric:
    case ControlKind::kText:
      return qobject_cast<const QLineEdit*>(widget) != nullptr;
    case ControlKind::kSelector:
      return qobject_cast<const QComboBox*>(widget) != nullptr;
    case ControlKind::kCheck:
      return qobject_cast<const QCheckBox*>(widget) != nullptr;
    case ControlKind::kLabel:
      return qobject_cast<const QLabel*>(widget) != nullptr;
  }
  return false;
}

bool Binder::Bind(Control& control, QWidget* root) {
  auto* widget = root->findChild<QWidget*>(ToQ(control.Name()));
  // A control that is already bound is refused, because a second Connect would forward each user
  // action to the model twice.
  if (widget == nullptr || !Fits(control, widget) || widgets_.count(&control) != 0) return false;
  widgets_.emplace(&control, widget);
  Show(control, widget);
  Connect(control, widget);
  return true;
}

// A failure does not stop the loop; the names come back in the order of the input.
std::vector<std::string> Binder::BindAll(const std::vector<Control*>& controls, QWidget* root) {
  std::vector<std::string> unbound;
  for (Control* control : controls) {
    if (!Bind(*control, root)) unbound.push_back(control->Name());
  }
  return unbound;
}

void Binder::Refresh(const Control& control) {
  const auto it = widgets_.find(&control);
  // The QPointer becomes null once the widget is destroyed, so a refresh after that does nothing.
  if (it != widgets_.end() && it->second) Show(control, it->second);
}

void Binder::Show(const Control& control, QWidget* widget) {
  switch (control.Kind()) {
    case ControlKind::kNumeric:
    case ControlKind::kText:
      ShowEditText(static_cast<QLineEdit*>(widget), ToQ(EditText(control)));
      break;
    case ControlKind::kSelector: {
      auto* combo = static_cast<QComboBox*>(widget);
      const int index = static_cast<const Selector&>(control).ItemIndex();
      if (combo->currentIndex() != index) combo->setCurrentIndex(index);
      break;
    }
    case ControlKind::kCheck: {
      auto* box = static_cast<QCheckBox*>(widget);
      box->setChecked(static_cast<const CheckBox&>(control).Checked());
      break;
    }
    case ControlKind::kLabel:
      static_cast<QLabel*>(widget)->setText(ToQ(control.Caption()));
      break;
  }
  // Enabled state and the invalid mark are applied after the value, for every kind.
  widget->setEnabled(control.Enabled());
  ShowInvalidMark(control, widget);
}

// A red frame while the control holds a value that cannot be written.
void Binder::ShowInvalidMark(const Control& control, QWidget* widget) {
  const bool invalid = control.Invalid();
  // The property records the mark already shown, so the style sheet is rebuilt only when validity
  // changes.
  if (widget->property(kInvalidProperty).toBool() == invalid) return;
  widget->setProperty(kInvalidProperty, invalid);
  // The rule names the widget's own class, for example "QLineEdit { border: 2px solid red; }", and
  // an empty sheet removes the frame.
  widget->setStyleSheet(invalid ? QString("%1 { border: 2px solid red; }")
                                      .arg(QString::fromLatin1(widget->metaObject()->className()))
                                : QString());
}

// Every signal used here is emitted for user actions only, never for the updates of Show.
void Binder::Connect(Control& control, QWidget* widget) {
  Control* c = &control;
  // Every handler ends with show(), which redraws the widget from the model's state after the
  // model has handled the action.
  const auto show = [c, widget] { Show(*c, widget); };
  switch (control.Kind()) {
    case ControlKind::kNumeric:
    case ControlKind::kText:
      connect(static_cast<QLineEdit*>(widget), &QLineEdit::textEdited, this,
              [c, show](const QString& text) {
                // The typed text goes to the model; show() then puts back whatever text the model
                // kept.
                editor::UserSetText(c, text.toStdString());
                show();
              });
      break;
    case ControlKind::kSelector:
      connect(static_cast<QComboBox*>(widget), &QComboBox::activated, this, [c, show](int index) {
        static_cast<Selector*>(c)->UserSelect(index);
        show();
      });
      break;
    case ControlKind::kCheck:
      connect(static_cast<QCheckBox*>(widget), &QCheckBox::clicked, this, [c, show] {
        static_cast<CheckBox*>(c)->UserClick();
        show();
      });
      break;
    case ControlKind::kLabel:
      // Labels take no input, so they are only ever shown.
      break;
  }
}

}  // namespace vkp::app

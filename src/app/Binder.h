// Binds editor controls to the widgets of the same object name, both ways: the model's state
// (text, selection, check, caption, enabled) is shown in the widget; a user's edit, pick or
// click is forwarded to the model, and the widget is then brought back in line with it. A
// control marked invalid is framed in red and its widget carries the property "invalid".
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <string>
#include <unordered_map>
#include <vector>

#include "Controls.h"

namespace vkp::app {

inline constexpr const char* kInvalidProperty = "invalid";

class Binder : public QObject {
  Q_OBJECT

 public:
  explicit Binder(QObject* parent = nullptr) : QObject(parent) {}

  // Binds the control to the child of root named after it; false when there is none or its
  // type does not fit the control's kind (QLineEdit, QComboBox, QCheckBox, QLabel).
  bool Bind(editor::Control& control, QWidget* root);
  // Binds every control; the names of those without a fitting widget.
  std::vector<std::string> BindAll(const std::vector<editor::Control*>& controls, QWidget* root);

  // Shows the control's state in its widget (call from the model's observer).
  void Refresh(const editor::Control& control);

 private:
  static bool Fits(const editor::Control& control, const QWidget* widget);
  static void Show(const editor::Control& control, QWidget* widget);
  static void ShowInvalidMark(const editor::Control& control, QWidget* widget);
  void Connect(editor::Control& control, QWidget* widget);

  std::unordered_map<const editor::Control*, QPointer<QWidget>> widgets_;
};

}  // namespace vkp::app

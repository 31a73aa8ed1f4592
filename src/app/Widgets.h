// Small widgets and helpers shared by the windows.
#pragma once

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QRect>
#include <QString>
#include <QWidget>

#include "Controls.h"

namespace vkp::app {

// A label that reports a click (the version label opens the coefficient view).
class ClickLabel : public QLabel {
  Q_OBJECT

 public:
  using QLabel::QLabel;

 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

// The widget that shows a control of this kind, named after it: a QLineEdit for edits, a
// QComboBox with the control's items for selectors, a QCheckBox with its caption for checkboxes,
// a QLabel for labels.
QWidget* CreateControlWidget(const editor::Control& control, QWidget* parent);

// A group box with a caption at a fixed place (left, top, width, height).
QGroupBox* MakeGroup(QWidget* parent, const QString& caption, const QRect& rect);

// A plain label at a fixed place; the text is elided nowhere, so callers size it to fit.
QLabel* MakeLabel(QWidget* parent, const QString& text, const QRect& rect,
                  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);

QString ToQ(std::string_view text);

// A combo box that a wheel turn changes only while it has the focus: over an unfocused one the
// turn goes to the window (or scrolls it), so moving down the window with the wheel applies no
// preset. Every combo of the program is made here.
QComboBox* MakeComboBox(QWidget* parent);

// Enter and Return click the focused button (as Space does), in windows that are not dialogs.
void ClickOnEnter(QAbstractButton* button);

}  // namespace vkp::app

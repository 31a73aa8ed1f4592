/*
 * Adapts the device operations' host interface to Qt widgets. Each dialog method builds a modal
 * box inside RunOnGuiThread and copies the answer into a local captured by reference; it can
 * return that local only because the caller waits for the GUI-thread call to finish. The progress
 * methods call themselves again on the GUI thread when they are called from elsewhere. The window
 * and progress widgets are held through QPointer, which becomes null once a widget is destroyed,
 * so the progress calls skip a deleted widget.
 */
#include "QtHost.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

#include "ChangesDialog.h"
#include "GuiThread.h"
#include "Widgets.h"

namespace vkp::app {
namespace {

// Maps the operations' icon kinds one to one; the fallback after the switch covers only values
// outside the four named cases.
QMessageBox::Icon BoxIcon(ops::MessageIcon icon) {
  switch (icon) {
    case ops::MessageIcon::Error:
      return QMessageBox::Critical;
    case ops::MessageIcon::Information:
      return QMessageBox::Information;
    case ops::MessageIcon::Question:
      return QMessageBox::Question;
    case ops::MessageIcon::Warning:
      return QMessageBox::Warning;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

QString MessageText(std::string_view text) {
  QString result = ToQ(text);
  // CRLF must be replaced before a lone CR: "a\r\nb" becomes "a\nb", but the reverse order would
  // give "a\n\nb".
  result.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return result;
}

QtHost::QtHost(QWidget* window, QLabel* progress_label, QProgressBar* progress_bar)
    : window_(window), label_(progress_label), bar_(progress_bar) {}

void QtHost::ShowMessage(std::string_view title, std::string_view text, ops::MessageIcon icon) {
  RunOnGuiThread([&] {
    // The listener hears of the message before exec blocks in the box's modal loop.
    if (message_listener_) message_listener_(icon, MessageText(text));
    QMessageBox box(BoxIcon(icon), ToQ(title), MessageText(text), QMessageBox::Ok, window_);
    box.exec();
  });
}

bool QtHost::AskYesNo(std::string_view title, std::string_view text,
                      ops::DefaultButton default_button) {
  // Stays false unless exec returns Yes.
  bool yes = false;
  RunOnGuiThread([&] {
    QMessageBox box(QMessageBox::Question, ToQ(title), MessageText(text),
                    QMessageBox::Yes | QMessageBox::No, window_);
    box.setDefaultButton(default_button == ops::DefaultButton::kNo ? QMessageBox::No
                                                                   : QMessageBox::Yes);
    yes = box.exec() == QMessageBox::Yes;
  });
  return yes;
}

bool QtHost::ConfirmChanges(const editor::ImageDifference& changes) {
  bool confirmed = false;
  RunOnGuiThread([&] {
    ChangesDialog dialog(changes, window_);
    confirmed = dialog.exec() == QDialog::Accepted;
  });
  return confirmed;
}

std::optional<std::string> QtHost::InputBox(std::string_view caption, std::string_view prompt,
                                            std::string_view initial) {
  std::optional<std::string> result;
  RunOnGuiThread([&] {
    QInputDialog dialog(window_);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(ToQ(caption));
    dialog.setLabelText(MessageText(prompt));
    dialog.setTextValue(ToQ(initial));
    // The result stays empty when the dialog is cancelled, so an empty text that was accepted is
    // still distinguishable from a cancel.
    if (dialog.exec() == QDialog::Accepted) result = dialog.textValue().toStdString();
  });
  return result;
}

std::optional<std::string> QtHost::ChooseFileToOpen(const std::string& initial_folder) {
  std::optional<std::string> chosen;
  RunOnGuiThread(
      [&] { chosen = chooser_ ? chooser_(initial_folder) : RunFileDialog(initial_folder); });
  return chosen;
}

std::optional<std::string> QtHost::RunFileDialog(const std::string& initial_folder) {
  QFileDialog dialog(window_, QString(), QString::fromStdString(initial_folder));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
#ifndef Q_OS_WIN
  // The GTK dialog of some desktops ignores the initial folder; Qt's own dialog does not.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
#endif
  // A cancelled dialog and an empty selection both give no file; otherwise only the first selected
  // file is returned.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front().toStdString();
}

void QtHost::ShowProgress(std::string_view label, int maximum) {
  if (!OnGuiThread()) {
    RunOnGuiThread([&] { ShowProgress(label, maximum); });
    return;
  }
  if (label_) {
    label_->setText(ToQ(label));
    label_->setVisible(true);
  }
  if (bar_) {
    // Each ShowProgress starts a new range from 0, so SetProgress positions are read against the
    // latest maximum.
    bar_->setRange(0, maximum);
    bar_->setValue(0);
    bar_->setVisible(true);
  }
}

void QtHost::SetProgress(int position) {
  if (!OnGuiThread()) {
    RunOnGuiThread([&] { SetProgress(position); });
    return;
  }
  if (bar_) bar_->setValue(position);
}

void QtHost::HideProgress() {
  if (!OnGuiThread()) {
    RunOnGuiThread([&] { HideProgress(); });
    return;
  }
  if (label_) label_->setVisible(false);
  if (bar_) bar_->setVisible(false);
}

void QtHost::ProcessEvents() {
  // On any other thread this does nothing, because Qt events are processed only on the GUI thread.
  if (OnGuiThread()) QCoreApplication::processEvents();
}

void QtHost::Synchronize(const std::function<void()>& fn) {
  RunOnGuiThread(fn);
}

}  // namespace vkp::app

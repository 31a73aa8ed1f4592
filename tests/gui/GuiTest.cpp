/*
 * Drives real Qt widgets the way a user would, and keeps the window tests from hanging. Type,
 * Retype, Pick and Click send synthetic key and mouse events. Click then waits in
 * WaitForOperations until OperationRunner reports that no operation is running. ModalAnswerer
 * polls every 10 ms for the active modal widget, gives each new one to its handler once, records
 * the texts of message boxes and rejects a dialog that stays open too long. WindowTest installs a
 * shared simulated meter in SetUp, builds the main window on the first Window call and destroys it
 * before it uninstalls the meter in TearDown.
 */
#include "GuiTest.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <fstream>

#include "ChangesDialog.h"
#include "GuiThread.h"
#include "InProcess.h"
#include "IniFile.h"

namespace vkp::app::test {

void Type(QWidget* widget, const QString& text) {
  for (const QChar c : text) {
    // Key_unknown with the character as the event text makes the widget take the character from
    // the text and not from a key code, so any character can be typed this way.
    QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
}

void Retype(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  // Ctrl+A and then Delete remove the whole content through key events, so the edit reacts as it
  // does to a user and not as it does to setText.
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_Delete);
  Type(edit, text);
}

void Pick(QComboBox* combo, int index) {
  ASSERT_GE(index, 0);
  ASSERT_LT(index, combo->count());
  ASSERT_NE(index, combo->currentIndex()) << "the item is already selected";
  // The direction is fixed once, and the loop stops after count presses. An index that the keys
  // can never reach therefore ends the loop and fails the ASSERT_EQ below instead of looping
  // forever.
  const bool down = index > combo->currentIndex();
  // The keys pass over items that cannot be chosen (headings, separators).
  for (int i = 0; i < combo->count() && combo->currentIndex() != index; ++i)
    QTest::keyClick(combo, down ? Qt::Key_Down : Qt::Key_Up);
  ASSERT_EQ(combo->currentIndex(), index);
}

void Pick(QComboBox* combo, const QString& text) {
  const int index = combo->findText(text);
  ASSERT_GE(index, 0) << "no item " << text.toStdString();
  Pick(combo, index);
}

void Click(QAbstractButton* button) {
  ASSERT_NE(button, nullptr);
  // Near the left edge: a checkbox takes clicks on its indicator and caption only.
  QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(6, button->height() / 2));
  // qWaitFor checks its condition before it waits, so a click that starts no operation returns
  // almost at once.
  WaitForOperations();
}

bool WaitForOperations(int timeout_ms) {
  // qWaitFor processes events between checks, so queued signals from the worker are delivered
  // while the test waits.
  const bool idle = QTest::qWaitFor([] { return OperationRunner::Running() == 0; }, timeout_ms);
  EXPECT_TRUE(idle) << "an operation still runs after " << timeout_ms << " ms";
  return idle;
}

ModalAnswerer::ModalAnswerer(Handler handler, int timeout_ms)
    : handler_(std::move(handler)), timeout_ms_(timeout_ms) {
  // The timer belongs to this thread and also fires inside nested event loops such as a dialog's
  // exec. This is how the handler reaches a modal dialog while the Click that opened it is still
  // blocked.
  QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
  timer_.start(10);
}

ModalAnswerer::~ModalAnswerer() {
  timer_.stop();
}

void ModalAnswerer::Poll() {
  QWidget* modal = QApplication::activeModalWidget();
  if (modal == nullptr) {
    current_ = nullptr;
    return;
  }
  // A modal widget that differs from the last one restarts the timeout and goes to the handler
  // exactly once. count_ gives it its position among all the modals seen.
  if (modal != current_) {
    current_ = modal;
    elapsed_ms_ = 0;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      seen_.push_back(box->windowTitle() + "|" + box->text());
    }
    const int index = count_++;
    if (handler_) handler_(modal, index);
    return;
  }
  // Elapsed time counts polls of the same dialog at the 10 ms timer interval, not wall time. With
  // the default 5000 ms, the dialog is closed after about 500 more polls.
  elapsed_ms_ += 10;
  if (elapsed_ms_ > timeout_ms_) {
    ++left_open_;
    ADD_FAILURE() << "a modal dialog was left open: " << modal->windowTitle().toStdString();
    // done(Rejected) ends a dialog's exec loop. Any other modal widget can only be closed.
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      dialog->done(QDialog::Rejected);
    } else {
      modal->close();
    }
  }
}

void Press(QWidget* dialog, int standard_button) {
  auto* box = qobject_cast<QMessageBox*>(dialog);
  ASSERT_NE(box, nullptr) << "not a message box";
  QAbstractButton* button = box->button(static_cast<QMessageBox::StandardButton>(standard_button));
  ASSERT_NE(button, nullptr) << "no such button";
  button->click();
}

void AnswerChanges(QWidget* dialog, bool write) {
  ASSERT_NE(qobject_cast<ChangesDialog*>(dialog), nullptr) << "not the preview of a write";
  // The object name picks the button: BWriteChanges when write is true, BCancelChanges otherwise.
  auto* button = dialog->findChild<QPushButton*>(write ? "BWriteChanges" : "BCancelChanges");
  ASSERT_NE(button, nullptr);
  button->click();
}

void WriteAndAcknowledge(QWidget* dialog, int) {
  if (qobject_cast<ChangesDialog*>(dialog) != nullptr) {
    AnswerChanges(dialog, true);
  } else {
    Press(dialog, QMessageBox::Ok);
  }
}

void WindowTest::SetUp() {
  ASSERT_TRUE(dir_.isValid());
  // The meter is created and installed before any window exists, so the window finds it when it
  // opens the port "sim".
  meter_ = std::make_shared<sim::Meter>();
  sim::InstallInProcessMeter(meter_);
}

void WindowTest::TearDown() {
  // The window is destroyed first, so it never outlives the meter it talks to.
  form_.reset();
  sim::UninstallInProcessMeter();
}

void WindowTest::WriteSettings(const std::string& text) {
  // Binary mode writes the text exactly as given, without newline translation.
  std::ofstream(SettingsFile(), std::ios::binary) << text;
}

TMainForm& WindowTest::Window(const QString& port) {
  // The options are read only when the window is built. The port and clock_ must therefore be set
  // before the first call; later calls ignore port.
  if (!form_) {
    TMainForm::Options options;
    options.locations.settings_file = SettingsFile();
    options.locations.data_folder = DataFolder();
    options.port = port;
    options.calibration_clock = clock_;
    form_ = std::make_unique<TMainForm>(options);
    form_->show();
  }
  return *form_;
}

std::string WindowTest::Stored(const char* key) const {
  // The file is read again on every call, so the test sees what the window has saved so far.
  return config::IniFile(SettingsFile()).ReadString("Global", key, "");
}

}  // namespace vkp::app::test

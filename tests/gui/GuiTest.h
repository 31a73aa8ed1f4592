// Helpers of the window tests: a main window on a private settings folder with a simulated
// meter behind the port "sim", typing and picking on real widgets, and answers to modal dialogs.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "MainForm.h"
#include "Meter.h"

// Failure output shows texts as text.
inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}

namespace vkp::app::test {

// A path from Qt's text and back, exact on Windows too (no trip through the ANSI code page).
inline std::filesystem::path PathOf(const QString& text) {
  return std::filesystem::path(text.toStdU16String());
}
inline QString PathText(const std::filesystem::path& path) {
  return QString::fromStdU16String(path.u16string());
}

// The widget of that type and object name under root; fails the test when there is none.
template <typename T>
T* Child(QWidget* root, const char* name) {
  T* widget = root->findChild<T*>(name);
  EXPECT_NE(widget, nullptr) << "no widget " << name;
  return widget;
}

// Types text into a widget one character at a time, as key events (works for Cyrillic).
void Type(QWidget* widget, const QString& text);
// Empties a line edit the way a user does (select all, delete), then types text.
void Retype(QLineEdit* edit, const QString& text);
// Picks an item of a closed combo box with the keyboard, as a user does; the combo emits
// activated. The item must differ from the current one.
void Pick(QComboBox* combo, int index);
void Pick(QComboBox* combo, const QString& text);
// A left click on a button, a checkbox or a radio button; returns once the operation it
// started on the worker (if any) has ended.
void Click(QAbstractButton* button);
// Processes events until no operation runs on a worker; false (and a failure) on timeout.
bool WaitForOperations(int timeout_ms = 30000);

// Answers the modal dialogs that open while it lives. Each dialog is passed to the handler
// (given the dialog and the number of dialogs seen before); a dialog still open after
// `timeout_ms` is rejected and counted as left open, so that a broken test cannot hang.
class ModalAnswerer {
 public:
  using Handler = std::function<void(QWidget* dialog, int index)>;
  explicit ModalAnswerer(Handler handler, int timeout_ms = 5000);
  ~ModalAnswerer();

  // Titles and texts of the message boxes seen, in order ("title|text").
  const std::vector<QString>& Seen() const { return seen_; }
  int LeftOpen() const { return left_open_; }

 private:
  void Poll();

  Handler handler_;
  QTimer timer_;
  QPointer<QWidget> current_;  // null once the dialog is gone, even if its address is reused
  int elapsed_ms_ = 0;
  int timeout_ms_;
  int count_ = 0;
  int left_open_ = 0;
  std::vector<QString> seen_;
};

// Answers a message box with one of its standard buttons.
void Press(QWidget* dialog, int standard_button);
// Answers the preview of a write: "Записать" or "Отмена".
void AnswerChanges(QWidget* dialog, bool write);
// A handler that writes at every preview and presses OK in every message box.
void WriteAndAcknowledge(QWidget* dialog, int index);

// A main window whose settings.ini and Data folder are in a fresh temporary folder, with a
// simulated meter installed for the port "sim".
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::filesystem::path Folder() const { return PathOf(dir_.path()); }
  std::filesystem::path SettingsFile() const { return Folder() / "settings.ini"; }
  std::filesystem::path DataFolder() const { return Folder() / "Data"; }
  // Writes settings.ini before the window is made.
  void WriteSettings(const std::string& text);
  // Makes the window (once per test unless destroyed) and shows it.
  TMainForm& Window(const QString& port = "sim");
  void DestroyWindow() { form_.reset(); }

  // The key's value in section "Global", or "" when missing.
  std::string Stored(const char* key) const;

  QTemporaryDir dir_;
  ops::Calibration::TimeSource clock_;  // the calibration dialog's clock (null: steady clock)
  std::shared_ptr<sim::Meter> meter_;
  std::unique_ptr<TMainForm> form_;
};

}  // namespace vkp::app::test

/*
 * Drives the main window the way a user would. A 50 ms timer answers every message box and notes
 * whether a critical one appeared. Meanwhile the speed combo's activation is re-emitted and the
 * read-to-file button is clicked. Events are pumped until the operations are idle and the button
 * is enabled again, with a 60 s limit. The Data folder must then hold exactly one .cx4 file of
 * 4096 bytes. Status 0 needs that file, a finished read and no error box.
 */
#include "SelfTest.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "MainForm.h"

namespace vkp::app {
namespace {

void Print(const QString& line) {
  // Flushed at once, so each line reaches a pipe even if the process is stopped later.
  std::printf("%s\n", line.toUtf8().constData());
  std::fflush(stdout);
}

// Answers an open message box with its default button; an error box fails the test.
void AnswerMessageBox(bool& error_seen) {
  // The cast yields null when the modal widget is some other dialog, and such a dialog is left
  // alone.
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  if (box == nullptr || !box->isVisible()) return;
  Print("message: " + box->windowTitle() + "|" + box->text());
  if (box->icon() == QMessageBox::Critical) error_seen = true;
  QAbstractButton* button = box->defaultButton();
  // Without a default button the first button is clicked; a box with no buttons at all is
  // rejected.
  if (button == nullptr && !box->buttons().isEmpty()) button = box->buttons().front();
  if (button != nullptr) {
    button->click();
  } else {
    box->reject();
  }
}

// The configuration files saved in the Data folder.
std::vector<std::filesystem::path> SavedFiles(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  // The loop stops at the first error, so a missing or unreadable folder gives an empty list and
  // the test fails.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (it->path().extension() == ".cx4") files.push_back(it->path());
  }
  return files;
}

}  // namespace

int RunSelfTest(TMainForm& form) {
  bool error_seen = false;
  QTimer answerer;
  // error_seen is captured by reference; the timer is local, so it stops answering when this
  // function returns.
  QObject::connect(&answerer, &QTimer::timeout, [&] { AnswerMessageBox(error_seen); });
  answerer.start(50);

  auto* ports = form.findChild<QComboBox*>("mxFCB_ComPort");
  auto* speed = form.findChild<QComboBox*>("mxFCB_Speed");
  auto* button = form.findChild<QToolButton*>("mxFSB_ReadToFile");
  // A window without these named controls fails the test at once.
  if (ports == nullptr || speed == nullptr || button == nullptr) return 1;
  QApplication::processEvents();
  Print("port: " + ports->currentText());
  // Emitting activated runs the same handler as a user's pick, even though the index does not
  // change.
  emit speed->activated(speed->currentIndex());
  button->click();

  const QDeadlineTimer deadline(60000);
  // Both conditions are awaited, because the operations can report idle before the button is
  // enabled again.
  while (form.Operations().Busy() || !button->isEnabled()) {
    if (deadline.hasExpired()) {
      Print("the read did not end within a minute");
      return 1;
    }
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  // One more pass delivers events posted as the read ended, before the folder is inspected.
  QApplication::processEvents();
  const std::vector<std::filesystem::path> files = SavedFiles(form.Operations().DataFolder());
  std::error_code ec;
  // file_size with an error code returns -1 on failure, so an unreadable file never counts as
  // saved.
  const bool saved = files.size() == 1 && std::filesystem::file_size(files[0], ec) == 4096;
  for (const auto& file : files)
    Print("saved: " + QString::fromStdWString(file.wstring()));
  Print(QString("read: %1").arg(form.Operations().ReadDone() ? "done" : "failed"));
  return saved && form.Operations().ReadDone() && !error_seen ? 0 : 1;
}

}  // namespace vkp::app

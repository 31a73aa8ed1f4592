// The window side of the device operations: message boxes, the input box, the file choice and
// the progress display of the connection group. Called from a worker thread, each call runs on
// the GUI thread and the worker waits for it.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QWidget>
#include <functional>

#include "Host.h"

namespace vkp::app {

class QtHost : public ops::Host {
 public:
  QtHost(QWidget* window, QLabel* progress_label, QProgressBar* progress_bar);

  // Replaces the file-open dialog (tests choose files without a dialog).
  using FileChooser = std::function<std::optional<std::string>(const std::string& folder)>;
  void SetFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }

  void ShowMessage(std::string_view title, std::string_view text, ops::MessageIcon icon) override;
  bool AskYesNo(std::string_view title, std::string_view text,
                ops::DefaultButton default_button) override;
  // A table of the changes (field, value in the meter, value to be written) with the buttons
  // "Записать" and "Отмена" (the default).
  bool ConfirmChanges(const editor::ImageDifference& changes) override;
  std::optional<std::string> InputBox(std::string_view caption, std::string_view prompt,
                                      std::string_view initial) override;
  std::optional<std::string> ChooseFileToOpen(const std::string& initial_folder) override;

  void ShowProgress(std::string_view label, int maximum) override;
  void SetProgress(int position) override;
  void HideProgress() override;
  void ProcessEvents() override;
  void Synchronize(const std::function<void()>& fn) override;

  // Told of every message shown (icon, text), on the GUI thread.
  using MessageListener = std::function<void(ops::MessageIcon icon, const QString& text)>;
  void SetMessageListener(MessageListener listener) { message_listener_ = std::move(listener); }

 private:
  std::optional<std::string> RunFileDialog(const std::string& initial_folder);

  QPointer<QWidget> window_;
  QPointer<QLabel> label_;
  QPointer<QProgressBar> bar_;
  FileChooser chooser_;
  MessageListener message_listener_;
};

// A message text for display: "\r" (a line break in the operations' texts) becomes "\n".
QString MessageText(std::string_view text);

}  // namespace vkp::app

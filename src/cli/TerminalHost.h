// The operations' host on a terminal: messages go to standard error, questions are answered on
// standard input (or by --yes), the progress bar is drawn on standard error when it is a
// terminal.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <optional>
#include <ostream>
#include <string>

#include "Host.h"

namespace vkp::cli {

inline constexpr std::string_view kWriteQuestion = "Записать конфигурацию в прибор?";

class TerminalHost : public ops::Host {
 public:
  // progress: draw the progress bar (standard error is a terminal).
  TerminalHost(std::istream& in, std::ostream& err, bool assume_yes, bool progress);

  // The master's LastError, added to every error message when it is not 0.
  void SetLastErrorSource(std::function<uint32_t()> source) { last_error_ = std::move(source); }
  // The file ChooseFileToOpen returns.
  void SetFileToOpen(std::optional<std::string> file) { file_ = std::move(file); }
  // How ConfirmChanges shows the changes of a write (the command's table or JSON on standard
  // output; without a printer, a table on standard error). With dry_run it shows them and
  // answers No without asking.
  using ChangesPrinter = std::function<void(const editor::ImageDifference&)>;
  void SetChangesPreview(ChangesPrinter printer, bool dry_run);

  // Error messages shown so far.
  int ErrorCount() const { return errors_; }
  // True when a question met the end of the input instead of an answer.
  bool Unanswered() const { return unanswered_; }

  void ShowMessage(std::string_view title, std::string_view text, ops::MessageIcon icon) override;
  // An empty answer is No, whatever the default button.
  bool AskYesNo(std::string_view title, std::string_view text,
                ops::DefaultButton default_button) override;
  // Shows the changes, then asks "Записать конфигурацию в прибор?".
  bool ConfirmChanges(const editor::ImageDifference& changes) override;
  // An empty line keeps the initial text; the end of the input cancels.
  std::optional<std::string> InputBox(std::string_view caption, std::string_view prompt,
                                      std::string_view initial) override;
  std::optional<std::string> ChooseFileToOpen(const std::string& initial_folder) override;
  void ShowProgress(std::string_view label, int maximum) override;
  void SetProgress(int position) override;
  void HideProgress() override;
  void ProcessEvents() override {}
  // Printed on standard error and counted: the command then ends with a non-zero status.
  void ReportJournalFailure(std::string_view text) override;
  int JournalFailures() const { return journal_failures_; }

 private:
  void DrawProgress();

  std::istream& in_;
  std::ostream& err_;
  bool assume_yes_;
  bool progress_;
  std::function<uint32_t()> last_error_;
  std::optional<std::string> file_;
  ChangesPrinter changes_printer_;
  bool dry_run_ = false;
  int errors_ = 0;
  int journal_failures_ = 0;
  bool unanswered_ = false;
  std::string label_;
  int maximum_ = 0;
  int position_ = 0;
  bool shown_ = false;
};

// A message box text for a terminal: "\r" line breaks become "\n".
std::string TerminalText(std::string_view text);

// True for a yes: "y", "yes", "д", "да" in either case.
bool IsYes(std::string_view answer);

// A progress bar line "Чтение [#####-----]  3/5".
std::string ProgressLine(std::string_view label, int position, int maximum, int width = 30);

}  // namespace vkp::cli

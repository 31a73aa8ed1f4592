/*
 * The terminal side of the host that device operations talk to. Messages, questions, prompts and
 * progress all go to err, and answers are read from in. The progress bar redraws a single line
 * with '\r', and every message or question first hides it so its text starts on a clean line. It
 * counts errors, journal failures and unanswered questions, which Session::StatusOf reads.
 */
#include "TerminalHost.h"

#include <algorithm>

#include "DiffOutput.h"
#include "EditorTable.h"
#include "Messages.h"
#include "ZmkUtils.h"

namespace vkp::cli {

using editor::Trimmed;

std::string TerminalText(std::string_view text) {
  std::string out(text);
  // A bare '\r' would return the cursor and overwrite the text, so each one becomes a newline;
  // "a\r\nb" prints as "a\n\nb".
  std::replace(out.begin(), out.end(), '\r', '\n');
  return out;
}

bool IsYes(std::string_view answer) {
  const std::string a = Trimmed(answer);
  // The answer is trimmed first. Anything not in this list, an empty line included, counts as no.
  for (const char* yes : {"y", "Y", "yes", "Yes", "YES", "д", "Д", "да", "Да", "ДА"}) {
    if (a == yes) return true;
  }
  return false;
}

std::string ProgressLine(std::string_view label, int position, int maximum, int width) {
  // With position 30, maximum 120 and width 20: 30*20/120 = 5 '#' and 15 '-', then "30/120". A
  // maximum of 0 draws an empty bar.
  const int filled = maximum > 0 ? std::clamp(position * width / maximum, 0, width) : 0;
  std::string line(label);
  line += " [" + std::string(static_cast<std::size_t>(filled), '#') +
          std::string(static_cast<std::size_t>(width - filled), '-') + "] ";
  line += std::to_string(position) + "/" + std::to_string(maximum);
  return line;
}

TerminalHost::TerminalHost(std::istream& in, std::ostream& err, bool assume_yes, bool progress)
    : in_(in), err_(err), assume_yes_(assume_yes), progress_(progress) {}

void TerminalHost::ShowMessage(std::string_view title, std::string_view text,
                               ops::MessageIcon icon) {
  HideProgress();
  const bool error = icon == ops::MessageIcon::Error;
  err_ << title << ": " << TerminalText(text) << '\n';
  if (error) {
    ++errors_;
    // The LastError code is added only to error messages, and only when a source is set and
    // returns a nonzero code.
    const uint32_t code = last_error_ ? last_error_() : 0;
    if (code != 0) err_ << "LastError " << code << ": " << zmk::LastErrorText(code) << '\n';
  }
  err_.flush();
}

void TerminalHost::ReportJournalFailure(std::string_view text) {
  HideProgress();
  ++journal_failures_;
  err_ << "Журнал изменений: " << TerminalText(text) << '\n' << std::flush;
}

void TerminalHost::SetChangesPreview(ChangesPrinter printer, bool dry_run) {
  changes_printer_ = std::move(printer);
  dry_run_ = dry_run;
}

bool TerminalHost::ConfirmChanges(const editor::ImageDifference& changes) {
  HideProgress();
  if (changes_printer_) {
    changes_printer_(changes);
  } else {
    // Without a printer set, the difference table goes to err under the "in meter" and "to write"
    // headings.
    err_ << RenderDifference(changes, std::string(ops::kHeadingInMeter),
                             std::string(ops::kHeadingToWrite), std::string(ops::kMsgNoChanges));
  }
  // A dry run shows the changes and then declines without asking.
  if (dry_run_) return false;
  return AskYesNo(ops::kTitleInformation, kWriteQuestion, ops::DefaultButton::kNo);
}

bool TerminalHost::AskYesNo(std::string_view /*title*/, std::string_view text,
                            ops::DefaultButton /*default_button*/) {
  HideProgress();
  err_ << TerminalText(text) << " [да/нет] ";
  if (assume_yes_) {
    // The answer is echoed, so a log shows the question was answered by --yes.
    err_ << "да (--yes)\n" << std::flush;
    return true;
  }
  err_.flush();
  std::string answer;
  // At end of input the question counts as unanswered, which StatusOf turns into kExitUsage.
  if (!std::getline(in_, answer)) {
    unanswered_ = true;
    err_ << '\n' << std::flush;
    return false;
  }
  return IsYes(answer);
}

std::optional<std::string> TerminalHost::InputBox(std::string_view caption, std::string_view prompt,
                                                  std::string_view initial) {
  err_ << caption << ": " << prompt << " [" << initial << "] " << std::flush;
  std::string answer;
  // End of input returns nullopt but, unlike AskYesNo, does not mark the question unanswered.
  if (!std::getline(in_, answer)) {
    err_ << '\n' << std::flush;
    return std::nullopt;
  }
  // An empty answer keeps the initial value.
  if (Trimmed(answer).empty()) return std::string(initial);
  return Trimmed(answer);
}

std::optional<std::string> TerminalHost::ChooseFileToOpen(const std::string& /*folder*/) {
  // The folder is ignored; file_ is returned as it stands.
  return file_;
}

void TerminalHost::ShowProgress(std::string_view label, int maximum) {
  label_ = std::string(label);
  maximum_ = maximum;
  position_ = 0;
  shown_ = true;
  DrawProgress();
}

void TerminalHost::SetProgress(int position) {
  position_ = position;
  // The position is always stored, but it is drawn only while the bar is shown.
  if (shown_) DrawProgress();
}

void TerminalHost::HideProgress() {
  if (!shown_) return;
  shown_ = false;
  // "\r\033[K" moves back to the start of the line and erases it. Without progress_ nothing was
  // drawn, so nothing is erased.
  if (progress_) err_ << "\r\033[K" << std::flush;
}

void TerminalHost::DrawProgress() {
  if (progress_) err_ << '\r' << ProgressLine(label_, position_, maximum_) << std::flush;
}

}  // namespace vkp::cli

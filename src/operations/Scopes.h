// Guards of one device operation: the busy state, the open link and the progress display are
// released on every path, also when the operation returns early.
#pragma once

#include <string_view>

#include "Operations.h"

namespace vkp::ops {

class DeviceOperations::BusyScope {
 public:
  explicit BusyScope(DeviceOperations& ops) : ops_(ops), entered_(ops.TryEnter()) {}
  ~BusyScope() {
    if (entered_) ops_.Leave();
  }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;
  explicit operator bool() const { return entered_; }

 private:
  DeviceOperations& ops_;
  bool entered_;
};

class DeviceOperations::LinkScope {
 public:
  explicit LinkScope(DeviceOperations& ops) : ops_(ops) {}
  ~LinkScope() { Close(); }
  LinkScope(const LinkScope&) = delete;
  LinkScope& operator=(const LinkScope&) = delete;
  bool Open() { return ops_.OpenLink(); }
  void Close() {
    if (!released_ && ops_.port_.IsOpen()) ops_.port_.Close();
  }
  // Leaves the link open for its next owner (the calibration dialog).
  void Release() { released_ = true; }

 private:
  DeviceOperations& ops_;
  bool released_ = false;
};

class DeviceOperations::ProgressScope {
 public:
  explicit ProgressScope(ops::Host& host) : host_(host) {}
  ~ProgressScope() { Hide(); }
  ProgressScope(const ProgressScope&) = delete;
  ProgressScope& operator=(const ProgressScope&) = delete;
  // Shows the label and the bar at 0 and lets the window repaint.
  void Show(std::string_view label, int maximum) {
    host_.ShowProgress(label, maximum);
    shown_ = true;
    host_.ProcessEvents();
  }
  void Set(int position) { host_.SetProgress(position); }
  void Hide() {
    if (!shown_) return;
    shown_ = false;
    host_.HideProgress();
  }

 private:
  ops::Host& host_;
  bool shown_ = false;
};

// While a transaction that changes the meter runs, a cancel request does not cut its waits: a
// request once sent is followed to its answer, so what is reported and journaled is what the
// meter did. The request still stops the operation before its next transaction.
class DeviceOperations::ChangeScope {
 public:
  explicit ChangeScope(DeviceOperations& ops) : ops_(ops) { ops_.port_.SetCancelFlag(nullptr); }
  ~ChangeScope() { ops_.port_.SetCancelFlag(&ops_.cancel_); }
  ChangeScope(const ChangeScope&) = delete;
  ChangeScope& operator=(const ChangeScope&) = delete;

 private:
  DeviceOperations& ops_;
};

// The journal record of one operation that changes the meter: opened with the operation,
// filled while it runs (identifier, serial number, changes, failure messages), appended by
// Finish unless the operation was declined or ignored.
class DeviceOperations::JournalScope {
 public:
  JournalScope(DeviceOperations& ops, journal::Operation operation) : ops_(ops) {
    if (!ops.journal_) return;
    ops.entry_.emplace();
    ops.entry_->operation = journal::OperationName(operation);
  }
  ~JournalScope() { ops_.entry_.reset(); }
  JournalScope(const JournalScope&) = delete;
  JournalScope& operator=(const JournalScope&) = delete;

  Outcome Finish(Outcome outcome) {
    if (!ops_.entry_ || (outcome != Outcome::kDone && outcome != Outcome::kFailed)) return outcome;
    journal::Record record = std::move(*ops_.entry_);
    ops_.entry_.reset();
    if (outcome == Outcome::kDone && record.result.empty()) {
      record.result = journal::kResultSuccess;
    } else if (record.result.empty()) {
      record.result = "Ошибка";
    }
    ops_.AppendJournal(std::move(record));
    return outcome;
  }

 private:
  DeviceOperations& ops_;
};

}  // namespace vkp::ops

/*
 * Connects the meter to the port layer inside the same process, with no descriptor. Write frames
 * the request bytes and runs them through the meter straight away. Schedule queues each answer
 * byte with the time it arrives. Read, WaitReadable and Purge deal only with bytes whose time has
 * come. One mutex guards the framer, the queue, line_free_ and gone_. The condition variable wakes
 * a waiting reader after each Write. InstallInProcessMeter registers a factory, and each port it
 * opens gets its own link to the shared meter.
 */
#include "InProcess.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "Pacing.h"

namespace vkp::sim {
namespace {

// Silence that ends a request on the unpaced link: byte-by-byte writes of a busy process must
// not split a request there.
constexpr std::chrono::milliseconds kUnpacedSilence{20};

class InProcessLink : public zmk::PortBackend {
 public:
  explicit InProcessLink(std::shared_ptr<Meter> meter)
      : meter_(std::move(meter)), framer_(kUnpacedSilence) {}

  bool Write(const uint8_t* data, std::size_t size) override;
  int Read(uint8_t* data, std::size_t size) override;
  bool WaitReadable(uint32_t timeout_ms) override;
  void Purge() override;
  bool Gone() const override;

 private:
  struct Byte {
    // Bytes stay queued until this time, which is how the link imitates line timing.
    SteadyClock::time_point at;  // when the byte has arrived at the port
    uint8_t value;
  };

  void Schedule(const Answer& answer, const LineTiming& timing, SteadyClock::time_point now);

  std::shared_ptr<Meter> meter_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  RequestFramer framer_;
  std::deque<Byte> queue_;
  // When the last scheduled answer ends, so a new answer never overlaps one still in transmission.
  SteadyClock::time_point line_free_{};
  // Set by a link-drop fault: after that Write returns false, Read returns -1 and WaitReadable
  // returns at once.
  bool gone_ = false;
};

bool InProcessLink::Write(const uint8_t* data, std::size_t size) {
  const LineTiming timing = meter_->GetLineTiming();
  std::lock_guard lock(mutex_);
  if (gone_) return false;
  const auto now = SteadyClock::now();
  // A paced link ends requests after the RTU silence for the baud; otherwise a fixed 20 ms is
  // used.
  framer_.SetSilence(timing.pace_in_process ? FrameSilence(timing.baud, kSilenceFloor)
                                            : kUnpacedSilence);
  for (const Answer& answer : HandleBytes(*meter_, framer_, data, size, now)) {
    if (answer.drop_link) {
      gone_ = true;
      // Bytes still queued are discarded, and answers still waiting from the same write are
      // skipped.
      queue_.clear();
      break;
    }
    Schedule(answer, timing, now);
  }
  changed_.notify_all();
  return true;
}

void InProcessLink::Schedule(const Answer& answer, const LineTiming& timing,
                             SteadyClock::time_point now) {
  const bool paced = timing.pace_in_process;
  const uint32_t baud = paced ? timing.baud : 0;
  // An answer starts after both now and the end of the previous answer, plus its fault delay. The
  // turnaround is added only when paced, and an unpaced answer uses baud 0 for its byte times.
  auto start = std::max(now, line_free_) + std::chrono::milliseconds(answer.delay_ms);
  if (paced) start += std::chrono::milliseconds(timing.turnaround_ms);
  for (std::size_t i = 0; i < answer.bytes.size(); ++i) {
    queue_.push_back(Byte{start + LineTime(baud, i + 1), answer.bytes[i]});
  }
  line_free_ = start + LineTime(baud, answer.bytes.size());
}

int InProcessLink::Read(uint8_t* data, std::size_t size) {
  std::lock_guard lock(mutex_);
  if (gone_) return -1;
  const auto now = SteadyClock::now();
  std::size_t n = 0;
  // Only bytes whose time has passed are read; none due gives 0, not an error.
  while (n < size && !queue_.empty() && queue_.front().at <= now) {
    data[n++] = queue_.front().value;
    queue_.pop_front();
  }
  return static_cast<int>(n);
}

bool InProcessLink::WaitReadable(uint32_t timeout_ms) {
  std::unique_lock lock(mutex_);
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const auto now = SteadyClock::now();
    // A gone link counts as readable, so the waiter returns and the following Read reports the
    // failure.
    if (gone_ || (!queue_.empty() && queue_.front().at <= now)) return true;
    if (now >= deadline) return false;
    // Sleeps until the deadline or the first byte's arrival, whichever is earlier; a Write may
    // wake it before then.
    const auto until = queue_.empty() ? deadline : std::min(deadline, queue_.front().at);
    changed_.wait_until(lock, until);
  }
}

// Drops only bytes that have already arrived; bytes scheduled for later still arrive.
void InProcessLink::Purge() {
  std::lock_guard lock(mutex_);
  const auto now = SteadyClock::now();
  while (!queue_.empty() && queue_.front().at <= now)
    queue_.pop_front();
}

bool InProcessLink::Gone() const {
  std::lock_guard lock(mutex_);
  return gone_;
}

}  // namespace

// The baud argument is not used here; a null meter gives no link.
std::unique_ptr<zmk::PortBackend> OpenInProcessLink(std::shared_ptr<Meter> meter, uint32_t) {
  if (!meter) return nullptr;
  return std::make_unique<InProcessLink>(std::move(meter));
}

void InstallInProcessMeter(std::shared_ptr<Meter> meter) {
  if (!meter) {
    UninstallInProcessMeter();
    return;
  }
  // The factory keeps the meter alive, and each port it opens gets a separate link with its own
  // framer and queue.
  zmk::SetInProcessDeviceFactory([meter = std::move(meter)](const std::string&, uint32_t baud) {
    return OpenInProcessLink(meter, baud);
  });
}

void UninstallInProcessMeter() {
  // An empty factory removes the in-process meter.
  zmk::SetInProcessDeviceFactory({});
}

}  // namespace vkp::sim

#include "ZmKComPort.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace zmk {

namespace {

struct PendingCall {
  explicit PendingCall(std::function<void()> f) : fn(std::move(f)) {}
  std::function<void()> fn;
  bool done = false;
};

}  // namespace

// Calls posted by the receive thread for the owner's thread, and the thread's stop state.
struct SyncQueue {
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<std::shared_ptr<PendingCall>> pending;
  bool stop = false;
  bool finished = false;
};

class TzmkComPortRcvThread {
 public:
  TzmkComPortRcvThread(TzmkCustomComPort* sender, PortBackend* backend,
                       std::shared_ptr<SyncQueue> sync, std::function<void()> notifier)
      : sender_(sender),
        backend_(backend),
        on_byte_(sender->on_receive_byte_),
        on_timeout_(sender->on_receive_timeout_),
        interval_(sender->thread_interval_),
        byte_timeout_(sender->thread_byte_timeout_),
        sync_(std::move(sync)),
        notifier_(std::move(notifier)) {
    std::lock_guard<std::mutex> lock(sync_->mutex);
    sync_->stop = false;
    sync_->finished = false;
  }
  ~TzmkComPortRcvThread() {
    if (thread_.joinable()) thread_.join();
  }

  // The thread's first look at the stop flag waits for this lock, so thread_ is set by then.
  void Start() {
    std::lock_guard<std::mutex> lock(sync_->mutex);
    thread_ = std::thread([this] { Execute(); });
  }
  bool IsCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }
  void RequestStop() {
    {
      std::lock_guard<std::mutex> lock(sync_->mutex);
      sync_->stop = true;
    }
    sync_->cv.notify_all();
  }
  void Join() { thread_.join(); }

  uint32_t ThreadTick = 0;

 private:
  void Execute();
  bool StopRequested() {
    std::lock_guard<std::mutex> lock(sync_->mutex);
    return sync_->stop;
  }
  // Sleeps up to ms; returns early when a stop is requested.
  void Pause(uint32_t ms) {
    std::unique_lock<std::mutex> lock(sync_->mutex);
    sync_->cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return sync_->stop; });
  }
  // Waits up to ms for input; a device that is gone is waited for with a plain pause.
  void WaitForInput(uint32_t ms) {
    if (!backend_->Gone()) backend_->WaitReadable(ms);
    if (backend_->Gone()) Pause(ms);
  }
  void Synchronize(std::function<void()> call);

  TzmkCustomComPort* sender_;
  PortBackend* backend_;
  TOnReceiveByteEvent on_byte_;
  TOnReceiveTimeout on_timeout_;
  uint32_t interval_;
  uint32_t byte_timeout_;
  std::shared_ptr<SyncQueue> sync_;
  std::function<void()> notifier_;
  std::thread thread_;
};

void TzmkComPortRcvThread::Execute() {
  uint32_t tick = 0;
  while (!StopRequested()) {
    ThreadTick = tick;
    int misses = 0;
    while (misses < 2 && !StopRequested()) {
      uint8_t byte = 0;
      if (backend_->Read(&byte, 1) == 1) {
        if (on_byte_) {
          Synchronize([handler = on_byte_, sender = sender_, byte, tick = ThreadTick] {
            handler(sender, byte, tick);
          });
        }
        misses = 0;
        continue;
      }
      WaitForInput(byte_timeout_);
      ++misses;
    }
    if (misses < 2) break;
    if (on_timeout_) {
      Synchronize(
          [handler = on_timeout_, sender = sender_, tick = ThreadTick] { handler(sender, tick); });
    }
    ++tick;
    Pause(interval_);
  }
  {
    std::lock_guard<std::mutex> lock(sync_->mutex);
    sync_->finished = true;
  }
  sync_->cv.notify_all();
}

// Without a notifier the call runs here; with one, the owner runs it in RunPendingCalls while
// this thread waits. A stop request ends the wait so that Close never waits on its own caller.
void TzmkComPortRcvThread::Synchronize(std::function<void()> call) {
  if (!notifier_) {
    call();
    return;
  }
  auto pending = std::make_shared<PendingCall>(std::move(call));
  {
    std::lock_guard<std::mutex> lock(sync_->mutex);
    pending->done = false;
    sync_->pending.push_back(pending);
  }
  notifier_();
  std::unique_lock<std::mutex> lock(sync_->mutex);
  sync_->cv.wait(lock, [&] { return pending->done || sync_->stop; });
}

TzmkCustomComPort::TzmkCustomComPort() : sync_(std::make_shared<SyncQueue>()) {}

// Stops a running receive thread and releases the device.
TzmkCustomComPort::~TzmkCustomComPort() {
  Close();
}

std::string TzmkCustomComPort::DevicePath() const {
  if (!port_name_.empty()) return port_name_;
#ifdef _WIN32
  return "\\\\.\\COM" + std::to_string(com_port_);
#else
  return "COM" + std::to_string(com_port_);
#endif
}

void TzmkCustomComPort::SetThreadInterval(uint32_t value) {
  thread_interval_ = std::clamp<uint32_t>(value, 10, 10000);
}

void TzmkCustomComPort::SetThreadByteTimeout(uint32_t value) {
  thread_byte_timeout_ = std::clamp<uint32_t>(value, 10, 1000);
}

void TzmkCustomComPort::SetSyncNotifier(std::function<void()> notifier) {
  sync_notifier_ = std::move(notifier);
}

// Calls are taken one at a time, so a handler that closes the port ends the run.
void TzmkCustomComPort::RunPendingCalls() {
  const std::shared_ptr<SyncQueue> sync = sync_;
  for (;;) {
    std::shared_ptr<PendingCall> call;
    {
      std::lock_guard<std::mutex> lock(sync->mutex);
      if (sync->pending.empty()) return;
      call = sync->pending.front();
      sync->pending.pop_front();
    }
    struct MarkDone {
      SyncQueue& sync;
      PendingCall& call;
      ~MarkDone() {
        {
          std::lock_guard<std::mutex> lock(sync.mutex);
          call.done = true;
        }
        sync.cv.notify_all();
      }
    } mark{*sync, *call};
    call->fn();
  }
}

bool TzmkCustomComPort::Open() {
  Close();
  if (IsOpen()) return false;  // a handler on the receive thread asked for it; see Close
  backend_ = OpenPortBackend(DevicePath(), baud_rate_);
  if (!backend_) return false;
  if (receive_in_thread_) {
    thread_ = std::make_unique<TzmkComPortRcvThread>(this, backend_.get(), sync_, sync_notifier_);
    thread_->Start();
  }
  return true;
}

// A handler running on the receive thread (no notifier set) cannot wait for its own thread:
// there Close only asks the thread to stop, and the owner's next Close releases the port.
void TzmkCustomComPort::Close() {
  if (thread_ && thread_->IsCurrent()) {
    thread_->RequestStop();
    return;
  }
  StopThread();
  backend_.reset();
}

// Keeps running the thread's synchronized calls while waiting for it to end.
void TzmkCustomComPort::StopThread() {
  if (!thread_) return;
  thread_->RequestStop();
  for (;;) {
    RunPendingCalls();
    std::unique_lock<std::mutex> lock(sync_->mutex);
    sync_->cv.wait(lock, [this] { return sync_->finished || !sync_->pending.empty(); });
    if (sync_->finished) break;
  }
  thread_->Join();
  thread_.reset();
  std::lock_guard<std::mutex> lock(sync_->mutex);
  sync_->pending.clear();
}

void TzmkCustomComPort::Purge() {
  if (backend_) backend_->Purge();
}

bool TzmkCustomComPort::WriteByte(uint8_t byte) {
  return WriteBlock(&byte, 1);
}

bool TzmkCustomComPort::WriteBlock(const uint8_t* data, std::size_t size) {
  if (!backend_ || (data == nullptr && size != 0)) return false;
  if (size == 0) return true;
  return backend_->Write(data, size);
}

bool TzmkCustomComPort::ReadByte(uint8_t& byte) {
  if (receive_in_thread_ || !backend_) return false;
  return backend_->Read(&byte, 1) == 1;
}

// Waits in slices so that a cancel flag set meanwhile ends the wait soon.
bool TzmkCustomComPort::WaitInput(uint32_t timeout_ms) {
  if (receive_in_thread_ || !backend_) return false;
  if (cancel_ == nullptr) return backend_->WaitReadable(timeout_ms);
  for (;;) {
    if (CancelRequested()) return false;
    const uint32_t slice = std::min(timeout_ms, kCancelSliceMs);
    if (backend_->WaitReadable(slice)) return true;
    timeout_ms -= slice;
    if (timeout_ms == 0) return false;
  }
}

bool TzmkCustomComPort::IsGone() const {
  return backend_ && backend_->Gone();
}

}  // namespace zmk

/*
 * Lets worker threads run closures on the GUI thread and wait for them, and runs one background
 * job per OperationRunner. RunOnGuiThread queues a pointer to a PendingCall on its own stack,
 * posts RunPendingGuiCalls to the event loop and blocks until done is set. The queue is also
 * drained by OperationRunner::Wait, which polls it every 5 ms while it waits for the worker. This
 * way a worker blocked in RunOnGuiThread cannot stall a GUI thread that is waiting for it. A job's
 * done callback runs at most once, from Finish or from Wait, whichever joins the thread first.
 */
#include "GuiThread.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <chrono>
#include <deque>

namespace vkp::app {
namespace {

struct PendingCall {
  // Points at the caller's function, which stays alive because the caller blocks until done is
  // true.
  const std::function<void()>* fn;
  bool done = false;
};

struct CallQueue {
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<PendingCall*> calls;
};

CallQueue& Calls() {
  static CallQueue queue;
  return queue;
}

// Jobs started by any runner and not yet joined.
std::atomic<int> running_jobs{0};

}  // namespace

bool OnGuiThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  // With no application object, every thread counts as the GUI thread, so fn runs directly.
  return app == nullptr || QThread::currentThread() == app->thread();
}

void RunOnGuiThread(const std::function<void()>& fn) {
  if (OnGuiThread()) {
    fn();
    return;
  }
  CallQueue& queue = Calls();
  PendingCall call{&fn};
  {
    std::lock_guard lock(queue.mutex);
    // A stack address: valid only because this thread waits below until the call is marked done.
    queue.calls.push_back(&call);
  }
  // One post per call; a posted drain that finds the queue already empty simply returns.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [] { RunPendingGuiCalls(); }, Qt::QueuedConnection);
  std::unique_lock lock(queue.mutex);
  // done is set under the same mutex, so the wake-up cannot be missed.
  queue.cv.wait(lock, [&] { return call.done; });
}

void RunPendingGuiCalls(bool run) {
  CallQueue& queue = Calls();
  for (;;) {
    PendingCall* call = nullptr;
    {
      std::lock_guard lock(queue.mutex);
      if (queue.calls.empty()) return;
      call = queue.calls.front();
      queue.calls.pop_front();
    }
    // With run false, fn is skipped but done is still set, so the waiting worker wakes.
    if (run) (*call->fn)();
    {
      std::lock_guard lock(queue.mutex);
      call->done = true;
    }
    // notify_all because several workers can wait on this one condition variable, each for its own
    // call.
    queue.cv.notify_all();
  }
}

OperationRunner::OperationRunner(QObject* parent) : QObject(parent) {}

OperationRunner::~OperationRunner() {
  Wait(false);
}

int OperationRunner::Running() {
  return running_jobs;
}

bool OperationRunner::Start(Job job, Done done) {
  // Busy lasts until Wait or Finish joins the thread, even after the job itself has returned.
  if (Busy()) return false;
  state_ = std::make_shared<State>();
  done_ = std::move(done);
  ++running_jobs;
  // The worker holds its own shared_ptr to the state, so the state outlives a later reset of
  // state_.
  thread_ = std::thread([this, state = state_, job = std::move(job)] {
    job();
    {
      std::lock_guard lock(state->mutex);
      state->finished = true;
    }
    state->cv.notify_all();
    // The runner waits for this thread before it goes, so it is alive here.
    QMetaObject::invokeMethod(
        this, [this, state] { Finish(state.get()); }, Qt::QueuedConnection);
  });
  return true;
}

void OperationRunner::Wait(bool run_calls, bool run_done) {
  if (!Busy()) return;
  for (;;) {
    RunPendingGuiCalls(run_calls);
    std::unique_lock lock(state_->mutex);
    // The 5 ms timeout lets the loop drain GUI calls between checks, so a worker blocked in
    // RunOnGuiThread can finish.
    if (state_->cv.wait_for(lock, std::chrono::milliseconds(5),
                            [this] { return state_->finished; })) {
      break;
    }
  }
  thread_.join();
  --running_jobs;
  // done_ is cleared and the thread joined before done runs, so a queued Finish arriving later
  // sees !Busy and does nothing.
  Done done = std::move(done_);
  done_ = nullptr;
  if (run_done && done) done();
}

void OperationRunner::Finish(const State* state) {
  // A queued Finish can arrive after Wait has joined, or after a new Start; comparing the state
  // pointer drops such stale calls.
  if (!Busy() || state != state_.get()) return;  // Wait has taken it
  thread_.join();
  --running_jobs;
  Done done = std::move(done_);
  done_ = nullptr;
  if (done) done();
}

}  // namespace vkp::app

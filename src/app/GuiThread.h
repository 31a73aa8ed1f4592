// Device operations run on a worker thread; what they need from the window runs on the GUI
// thread while the worker waits.
#pragma once

#include <QObject>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace vkp::app {

bool OnGuiThread();

// Runs fn on the GUI thread and waits for it to end; on the GUI thread fn runs at once.
void RunOnGuiThread(const std::function<void()>& fn);
// Runs the calls queued by workers (GUI thread). run = false lets them end without running
// (their results keep the defaults the callers gave them).
void RunPendingGuiCalls(bool run = true);

// Runs one job at a time on a thread of its own. Lives on the GUI thread.
class OperationRunner : public QObject {
  Q_OBJECT

 public:
  using Job = std::function<void()>;
  using Done = std::function<void()>;

  explicit OperationRunner(QObject* parent = nullptr);
  // Waits for a running job (its calls to the GUI thread end without running).
  ~OperationRunner() override;

  bool Busy() const { return thread_.joinable(); }
  // Starts job on the worker; done runs on the GUI thread once it has ended. False (and
  // nothing started) while a job runs.
  bool Start(Job job, Done done);
  // Waits for the running job to end, running its calls to the GUI thread meanwhile when
  // run_calls is true; then runs its done when run_done is true.
  void Wait(bool run_calls, bool run_done = false);

  // Jobs running in the whole program (tests wait for 0).
  static int Running();

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable cv;
    bool finished = false;
  };
  void Finish(const State* state);

  std::thread thread_;
  std::shared_ptr<State> state_;
  Done done_;
};

}  // namespace vkp::app

/*
 * Keeps the scripted line in one LineState shared by MemoryLine and every backend the factory
 * creates, so answers pushed after construction still reach an open port. A write records the
 * request and releases the next answer into the input. A wait releases further answers that are
 * not held, and a read drains the input. Gone reports silence, which ends a master's wait at once.
 */
#include "MemoryLine.h"

#include "ZmKComPort.h"

namespace vkp::fuzz {

struct LineState {
  struct Answer {
    Bytes bytes;
    bool held;
  };
  std::deque<Answer> answers;
  std::deque<uint8_t> input;
  std::vector<Bytes> requests;

  void Release() {
    // Precondition: answers is not empty.
    input.insert(input.end(), answers.front().bytes.begin(), answers.front().bytes.end());
    answers.pop_front();
  }
  // Nothing queued and nothing that can arrive before the next request.
  bool Silent() const { return input.empty() && (answers.empty() || answers.front().held); }
};

namespace {

class MemoryBackend : public zmk::PortBackend {
 public:
  explicit MemoryBackend(std::shared_ptr<LineState> state) : s_(std::move(state)) {}

  bool Write(const uint8_t* data, std::size_t size) override {
    // Once the script is spent, writes fail, so the master sees a send error rather than a wait.
    if (s_->answers.empty() && s_->input.empty()) return false;  // the script is over
    s_->requests.emplace_back(data, data + size);
    if (!s_->answers.empty()) s_->Release();
    return true;
  }

  int Read(uint8_t* data, std::size_t size) override {
    std::size_t n = 0;
    while (n < size && !s_->input.empty()) {
      data[n++] = s_->input.front();
      s_->input.pop_front();
    }
    return static_cast<int>(n);
  }

  bool WaitReadable(uint32_t) override {
    // An empty answer adds no bytes, so the loop goes on to the answer after it.
    while (s_->input.empty() && !s_->answers.empty() && !s_->answers.front().held)
      s_->Release();
    return true;  // a byte is queued, or the line reads as gone
  }

  void Purge() override { s_->input.clear(); }

  bool Gone() const override { return s_->Silent(); }

 private:
  std::shared_ptr<LineState> s_;
};

}  // namespace

MemoryLine::MemoryLine() : state_(std::make_shared<LineState>()) {
  // The factory holds its own reference to the state, so backends outlive nothing they need.
  zmk::SetInProcessDeviceFactory([s = state_](const std::string&, uint32_t) {
    return std::unique_ptr<zmk::PortBackend>(std::make_unique<MemoryBackend>(s));
  });
}

MemoryLine::~MemoryLine() {
  // An empty function uninstalls the device.
  zmk::SetInProcessDeviceFactory({});
}

void MemoryLine::Push(Bytes answer, bool held) {
  state_->answers.push_back({std::move(answer), held});
}

const std::vector<Bytes>& MemoryLine::Requests() const {
  return state_->requests;
}

}  // namespace vkp::fuzz

#include "MemoryLine.h"

#include "ZmKComPort.h"

namespace vkp::fuzz {

struct LineState {
  std::deque<Bytes> answers;
  std::deque<uint8_t> input;
  std::vector<Bytes> requests;

  void ReleaseNext() {
    while (input.empty() && !answers.empty()) {
      input.insert(input.end(), answers.front().begin(), answers.front().end());
      answers.pop_front();
    }
  }
  bool Gone() const { return input.empty() && answers.empty(); }
};

namespace {

class MemoryBackend : public zmk::PortBackend {
 public:
  explicit MemoryBackend(std::shared_ptr<LineState> state) : s_(std::move(state)) {}

  bool Write(const uint8_t* data, std::size_t size) override {
    if (s_->Gone()) return false;
    s_->requests.emplace_back(data, data + size);
    if (!s_->answers.empty()) {
      s_->input.insert(s_->input.end(), s_->answers.front().begin(), s_->answers.front().end());
      s_->answers.pop_front();
    }
    return true;
  }

  int Read(uint8_t* data, std::size_t size) override {
    if (s_->Gone()) return -1;
    std::size_t n = 0;
    while (n < size && !s_->input.empty()) {
      data[n++] = s_->input.front();
      s_->input.pop_front();
    }
    return static_cast<int>(n);
  }

  bool WaitReadable(uint32_t) override {
    s_->ReleaseNext();
    return true;  // a byte is queued, or the device is gone
  }

  void Purge() override { s_->input.clear(); }

  bool Gone() const override { return s_->Gone(); }

 private:
  std::shared_ptr<LineState> s_;
};

}  // namespace

MemoryLine::MemoryLine() : state_(std::make_shared<LineState>()) {
  zmk::SetInProcessDeviceFactory([s = state_](const std::string&, uint32_t) {
    return std::unique_ptr<zmk::PortBackend>(std::make_unique<MemoryBackend>(s));
  });
}

MemoryLine::~MemoryLine() {
  zmk::SetInProcessDeviceFactory({});
}

void MemoryLine::Push(Bytes answer) {
  state_->answers.push_back(std::move(answer));
}

const std::vector<Bytes>& MemoryLine::Requests() const {
  return state_->requests;
}

}  // namespace vkp::fuzz

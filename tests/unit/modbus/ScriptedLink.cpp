/*
 * Simulates a Modbus device behind an in-process port. The ScriptedLink constructor installs a
 * factory that gives each opened port a ScriptedBackend, and every backend shares one LinkState.
 * Each accepted Write records the request and takes the next scripted Answer, or the responder's
 * answer once the script is used up. The reply bytes go into the input queue, each stamped with
 * the time it becomes due. Read and WaitReadable release only bytes whose time has passed, so
 * delays and gaps between bytes play out in real time. Helpers build answers with a CRC appended,
 * and RegisterDevice answers from a register map.
 */
#include "ScriptedLink.h"

#include <chrono>
#include <deque>
#include <thread>

#include "ZmKComPort.h"
#include "ZmkUtils.h"

namespace zmk::test {

using Clock = std::chrono::steady_clock;

// Held by shared_ptr in the link and in every backend, so scripts, recorded requests and counters
// persist when a port is closed and reopened.
struct LinkState {
  struct Pending {
    // Earliest steady-clock moment at which Read may hand out the byte.
    Clock::time_point due;
    uint8_t byte;
  };
  // Consumed front first, one answer per accepted write, and preferred over the responder while it
  // is not empty.
  std::deque<Answer> script;
  std::function<Answer(const Bytes&)> responder;
  std::deque<Pending> input;
  std::vector<Bytes> requests;
  std::string events;
  int opens = 0;
  // Writes still to be refused. Each refusal decrements it and records an 'X' but no request.
  int failing_writes = 0;
  bool fail_open = false;
  // Set on taking an answer marked gone; only the factory clears it, when a new backend is opened.
  bool gone = false;
};

namespace {

class ScriptedBackend : public PortBackend {
 public:
  explicit ScriptedBackend(std::shared_ptr<LinkState> state) : s_(std::move(state)) {}

  bool Write(const uint8_t* data, std::size_t size) override {
    // A refused write leaves the script untouched, so the next accepted write still gets the same
    // answer.
    if (s_->gone) return false;
    if (s_->failing_writes > 0) {
      --s_->failing_writes;
      s_->events += 'X';
      return false;
    }
    Bytes request(data, data + size);
    s_->requests.push_back(request);
    s_->events += 'W';
    // With no script entry and no responder, the default Answer has no bytes, which acts as
    // silence.
    Answer a;
    if (!s_->script.empty()) {
      a = std::move(s_->script.front());
      s_->script.pop_front();
    } else if (s_->responder) {
      a = s_->responder(request);
    }
    // The request has already been recorded, so a request that takes the device away still counts
    // in Requests.
    if (a.gone) s_->gone = true;
    // Example: delay 0 and gap 50 for a 7-byte reply make the bytes due at 0, 50, …, 300 ms after
    // the write; gap 0 makes them all due at once.
    auto due = Clock::now() + std::chrono::milliseconds(a.delay_ms);
    for (uint8_t b : a.bytes) {
      s_->input.push_back({due, b});
      due += std::chrono::milliseconds(a.gap_ms);
    }
    return true;
  }

  int Read(uint8_t* data, std::size_t size) override {
    // -1 tells the caller that the device itself is gone, not merely that no bytes are ready.
    if (s_->gone) return -1;
    int n = 0;
    const auto now = Clock::now();
    // Stops at the first byte still in flight, even if a later entry is already due, so bytes
    // never overtake each other.
    while (static_cast<std::size_t>(n) < size && !s_->input.empty() &&
           s_->input.front().due <= now) {
      data[n++] = s_->input.front().byte;
      s_->input.pop_front();
    }
    return n;
  }

  // Only the front byte is considered: the call sleeps until that byte is due if this falls inside
  // the timeout, and otherwise sleeps out the whole timeout and returns false.
  bool WaitReadable(uint32_t timeout_ms) override {
    const auto limit = Clock::now() + std::chrono::milliseconds(timeout_ms);
    // A gone device wakes the caller at once, so its next Read can see -1.
    if (s_->gone) return true;
    if (!s_->input.empty() && s_->input.front().due <= limit) {
      std::this_thread::sleep_until(s_->input.front().due);
      return true;
    }
    std::this_thread::sleep_until(limit);
    return false;
  }

  // Drops what has arrived; bytes still on their way keep coming.
  void Purge() override {
    // Logged even when nothing is due, so Events shows every purge call.
    s_->events += 'P';
    const auto now = Clock::now();
    while (!s_->input.empty() && s_->input.front().due <= now)
      s_->input.pop_front();
  }

  bool Gone() const override { return s_->gone; }

 private:
  std::shared_ptr<LinkState> s_;
};

}  // namespace

Bytes Hex(const std::string& text) {
  Bytes out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    // Takes two characters at a time as one hex byte, so a byte must be written as a pair; spaces
    // are skipped only between pairs.
    out.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return out;
}

Bytes WithCrc(Bytes frame) {
  // Seeded with 0xFFFF and appended low byte first; for example, 01 03 00 00 00 01 becomes 01 03
  // 00 00 00 01 84 0A, the frame the request test expects.
  const uint16_t crc = Crc16(0xFFFF, frame.data(), static_cast<int>(frame.size()));
  frame.push_back(static_cast<uint8_t>(crc & 0xFF));
  frame.push_back(static_cast<uint8_t>(crc >> 8));
  return frame;
}

Answer Reply(Bytes frame_without_crc, uint32_t delay_ms, uint32_t gap_ms) {
  return Answer{WithCrc(std::move(frame_without_crc)), delay_ms, gap_ms, false};
}

// Sends the bytes exactly as given, with no CRC, for partial frames or damaged checksums.
Answer Raw(Bytes bytes) {
  return Answer{std::move(bytes), 0, 0, false};
}
Answer Silence() {
  return Answer{};
}
Answer GoneOnRequest() {
  return Answer{{}, 0, 0, true};
}

// Function 17 replies with the identifier's length and bytes. Other functions take a big-endian
// start and count from bytes 2–5; for example, 00 00 00 02 means registers 0 and 1.
Answer RegisterDevice::operator()(const Bytes& q) {
  const uint8_t addr = q.at(0);
  const uint8_t fn = q.at(1);
  if (fn == 17) {
    Bytes r = {addr, 17, 0xFF, static_cast<uint8_t>(identifier.size())};
    r.insert(r.end(), identifier.begin(), identifier.end());
    return Reply(r);
  }
  const auto first = static_cast<uint16_t>(q.at(2) << 8 | q.at(3));
  const auto count = static_cast<uint16_t>(q.at(4) << 8 | q.at(5));
  // Every register is checked before anything is read or stored, so a write that is only partly
  // covered by the map changes nothing and returns exception 2.
  for (uint16_t i = 0; i < count; ++i) {
    if (!regs.count(static_cast<uint16_t>(first + i)))
      return Reply({addr, static_cast<uint8_t>(fn | 0x80), 2});
  }
  if (fn == 3) {
    // The byte count is 2 * count cut to 8 bits.
    Bytes r = {addr, 3, static_cast<uint8_t>(2 * count)};
    for (uint16_t i = 0; i < count; ++i) {
      const uint16_t v = regs[static_cast<uint16_t>(first + i)];
      r.push_back(static_cast<uint8_t>(v >> 8));
      r.push_back(static_cast<uint8_t>(v & 0xFF));
    }
    return Reply(r);
  }
  if (fn == 16) {
    for (uint16_t i = 0; i < count; ++i)
      regs[static_cast<uint16_t>(first + i)] =
          static_cast<uint16_t>(q.at(7 + 2 * i) << 8 | q.at(8 + 2 * i));
    // The normal write reply echoes the address, function, start and count, that is, the request's
    // first six bytes.
    return Reply(Bytes(q.begin(), q.begin() + 6));
  }
  // Exception 1 is returned for any function other than 3, 16 or 17.
  return Reply({addr, static_cast<uint8_t>(fn | 0x80), 1});
}

// The factory keeps the state alive through its shared_ptr. Each successful open clears gone and
// drops queued input, so a fresh port starts with no stray bytes. With fail_open set, it returns
// nullptr and does not count an open.
ScriptedLink::ScriptedLink() : state_(std::make_shared<LinkState>()) {
  SetInProcessDeviceFactory(
      [s = state_](const std::string&, uint32_t) -> std::unique_ptr<PortBackend> {
        if (s->fail_open) return nullptr;
        ++s->opens;
        s->gone = false;
        s->input.clear();
        return std::make_unique<ScriptedBackend>(s);
      });
}

ScriptedLink::~ScriptedLink() {
  // The empty factory uninstalls the device, so ports opened later find no scripted device.
  SetInProcessDeviceFactory({});
}

void ScriptedLink::Push(Answer answer) {
  state_->script.push_back(std::move(answer));
}

void ScriptedLink::Push(std::initializer_list<Answer> answers) {
  // Copies, because initializer_list elements are const.
  for (const Answer& a : answers)
    state_->script.push_back(a);
}

void ScriptedLink::SetResponder(std::function<Answer(const Bytes&)> responder) {
  state_->responder = std::move(responder);
}

void ScriptedLink::QueueInput(const Bytes& bytes) {
  // Due at once, so these bytes are readable immediately and are dropped by the next purge.
  for (uint8_t b : bytes)
    state_->input.push_back({Clock::now(), b});
}

void ScriptedLink::FailWrites(int count) {
  // Replaces the remaining count rather than adding to it, so 0 cancels earlier refusals.
  state_->failing_writes = count;
}

void ScriptedLink::FailOpen(bool fail) {
  state_->fail_open = fail;
}

const std::vector<Bytes>& ScriptedLink::Requests() const {
  return state_->requests;
}
const std::string& ScriptedLink::Events() const {
  return state_->events;
}
int ScriptedLink::Opens() const {
  return state_->opens;
}

}  // namespace zmk::test

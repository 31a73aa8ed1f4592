/*
 * Simulates one line shared by several simulated meters. Request bytes, arriving either through an
 * in-process BusLink or at the master end of a pseudo-terminal, are buffered until RequestLength
 * recognises a whole frame. MeterBus::Exchange then offers that frame to every meter running at
 * the line's baud and merges their answers into the bytes on the line. BusLink queues those bytes
 * for Read under its mutex and wakes WaitReadable, while PtyBusLine's thread writes them back to
 * the terminal. Bytes that begin no known request clear the buffer, so the next frame starts
 * clean.
 */
#include "MultiDropLine.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <limits>

#include "InProcess.h"
#include "ZmKComPort.h"

namespace vkp::cli::test {
namespace {

// Does the whole exchange inside Write, so the reply is already queued in received_ when Write
// returns; the line's baud is fixed when the link is created.
class BusLink : public zmk::PortBackend {
 public:
  BusLink(std::shared_ptr<MeterBus> bus, uint32_t baud) : bus_(std::move(bus)), baud_(baud) {}

  bool Write(const uint8_t* data, std::size_t size) override {
    std::lock_guard lock(mutex_);
    pending_.insert(pending_.end(), data, data + size);
    // One Write may carry several frames, or only part of one; the loop serves each complete frame
    // in order and leaves a partial frame in pending_ for the next Write.
    for (std::size_t n = RequestLength(pending_); n != 0; n = RequestLength(pending_)) {
      // An unknown function code means the frame boundary is lost, so everything buffered is
      // dropped rather than misread as a later frame.
      if (n == std::numeric_limits<std::size_t>::max()) {
        pending_.clear();
        break;
      }
      const std::vector<uint8_t> reply = bus_->Exchange(pending_.data(), n, baud_);
      received_.insert(received_.end(), reply.begin(), reply.end());
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
    }
    // Notifies even when no meter answered; WaitReadable's predicate keeps waiting until received_
    // actually holds bytes or the timeout passes.
    changed_.notify_all();
    return true;
  }
  int Read(uint8_t* data, std::size_t size) override {
    std::lock_guard lock(mutex_);
    const std::size_t n = std::min(size, received_.size());
    std::copy_n(received_.begin(), n, data);
    received_.erase(received_.begin(), received_.begin() + static_cast<std::ptrdiff_t>(n));
    return static_cast<int>(n);
  }
  bool WaitReadable(uint32_t timeout_ms) override {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                             [this] { return !received_.empty(); });
  }
  void Purge() override {
    std::lock_guard lock(mutex_);
    received_.clear();
    pending_.clear();
  }
  bool Gone() const override { return false; }

 private:
  std::shared_ptr<MeterBus> bus_;
  uint32_t baud_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<uint8_t> pending_;
  std::deque<uint8_t> received_;
};

// Only these three termios speeds map to a rate. Any other gives 0, and Exchange then reaches only
// meters whose baud is 0.
uint32_t BaudOf(speed_t speed) {
  switch (speed) {
    case B9600:
      return 9600;
    case B57600:
      return 57600;
    case B115200:
      return 115200;
    default:
      return 0;
  }
}

}  // namespace

void MeterBus::Add(std::shared_ptr<sim::Meter> meter) {
  std::lock_guard lock(mutex_);
  meters_.push_back(std::move(meter));
}

std::vector<uint8_t> MeterBus::Exchange(const uint8_t* frame, std::size_t size, uint32_t baud) {
  std::lock_guard lock(mutex_);
  std::vector<std::vector<uint8_t>> answers;
  for (const auto& meter : meters_) {
    // A meter at another speed cannot decode the frame and stays silent, as on a real line.
    if (meter->GetLineTiming().baud != baud) continue;  // it cannot read the frame
    sim::Answer answer = meter->Handle(frame, size);
    if (!answer.bytes.empty()) answers.push_back(std::move(answer.bytes));
  }
  std::vector<uint8_t> line;
  for (const auto& answer : answers) {
    // Padding with 0xFF leaves the AND neutral where only longer answers reach; answers 0x0F and
    // 0x3C 0x01 give 0x0C 0x01.
    if (line.size() < answer.size()) line.resize(answer.size(), 0xFF);
    for (std::size_t i = 0; i < answer.size(); ++i)
      line[i] &= answer[i];
  }
  return line;
}

// Lengths by function code: 3 is 8 bytes, 17 is 4, and 16 is 9 plus the count at byte 6, so a 16
// frame with count 4 is 13 bytes.
std::size_t RequestLength(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < 2) return 0;
  std::size_t length = std::numeric_limits<std::size_t>::max();
  switch (bytes[1]) {
    case 3:
      length = 8;
      break;
    case 17:
      length = 4;
      break;
    case 16:
      // The count byte has not arrived yet, so the length is still unknown.
      if (bytes.size() < 7) return 0;
      length = 9u + bytes[6];
      break;
    default:
      return length;
  }
  return bytes.size() >= length ? length : 0;
}

void InstallInProcessBus(const std::shared_ptr<MeterBus>& bus) {
  zmk::SetInProcessDeviceFactory(
      [bus](const std::string&, uint32_t baud) { return std::make_unique<BusLink>(bus, baud); });
}

PtyBusLine::PtyBusLine(std::shared_ptr<MeterBus> bus) : bus_(std::move(bus)) {
  char name[256] = {};
  // On failure master_ stays -1, so Ok() reports false and no serving thread starts.
  if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return;
  termios raw{};
  tcgetattr(slave_, &raw);
  cfmakeraw(&raw);
  // Raw mode stops the terminal layer from echoing or translating bytes, which would corrupt
  // binary frames.
  tcsetattr(slave_, TCSANOW, &raw);
  path_ = name;
  thread_ = std::thread([this] { Run(); });
}

PtyBusLine::~PtyBusLine() {
  // Run checks stop_ after each poll of at most 20 ms, so the join waits about that long.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
}

void PtyBusLine::Run() {
  std::vector<uint8_t> pending;
  while (!stop_) {
    pollfd pfd{master_, POLLIN, 0};
    // 20 ms without input counts as silence between frames, discarding any partial request.
    if (poll(&pfd, 1, 20) <= 0) {
      pending.clear();  // a silence ends whatever was not a whole request
      continue;
    }
    uint8_t buffer[512];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) continue;
    pending.insert(pending.end(), buffer, buffer + n);
    Serve(pending);
  }
}

void PtyBusLine::Serve(std::vector<uint8_t>& pending) {
  for (std::size_t n = RequestLength(pending); n != 0; n = RequestLength(pending)) {
    if (n == std::numeric_limits<std::size_t>::max()) {
      pending.clear();
      return;
    }
    termios line{};
    // The speed is read again for each frame, so a client that changes speed between requests is
    // served at the new rate.
    tcgetattr(master_, &line);
    const std::vector<uint8_t> reply =
        bus_->Exchange(pending.data(), n, BaudOf(cfgetospeed(&line)));
    // A failed write ends this round and leaves the frame in pending.
    if (!reply.empty() && write(master_, reply.data(), reply.size()) < 0) return;
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(n));
  }
}

}  // namespace vkp::cli::test

// OpenPortBackend's in-process devices: the registered factory serves "sim" and "sim:...".
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "ZmKComPort.h"

namespace {

// Shared state of a fake device, visible to the test after the port owns the backend.
struct FakeDevice {
  // Every byte passed to Write, appended even when the device is gone.
  std::vector<uint8_t> written;
  // Bytes that Read hands out, oldest first.
  std::deque<uint8_t> input;
  int purges = 0;
  // When set, Write returns false, Read returns -1, WaitReadable returns true and Gone returns
  // true.
  bool gone = false;
};

class FakeBackend : public zmk::PortBackend {
 public:
  explicit FakeBackend(std::shared_ptr<FakeDevice> device) : device_(std::move(device)) {}
  // Records the bytes before checking gone, so the test can still see what was attempted.
  bool Write(const uint8_t* data, std::size_t size) override {
    device_->written.insert(device_->written.end(), data, data + size);
    return !device_->gone;
  }
  // Copies as many queued bytes as fit and returns the count: 0 when nothing is queued, -1 once
  // the device is gone.
  int Read(uint8_t* data, std::size_t size) override {
    if (device_->gone) return -1;
    std::size_t n = 0;
    for (; n < size && !device_->input.empty(); ++n) {
      data[n] = device_->input.front();
      device_->input.pop_front();
    }
    return static_cast<int>(n);
  }
  // Ignores the timeout and answers at once. A gone device counts as readable, so a waiter wakes
  // and the next Read reports -1.
  bool WaitReadable(uint32_t) override { return device_->gone || !device_->input.empty(); }
  void Purge() override {
    ++device_->purges;
    device_->input.clear();
  }
  bool Gone() const override { return device_->gone; }

 private:
  std::shared_ptr<FakeDevice> device_;
};

// Installs a factory that records each "name@baud" it is asked for. Every backend it makes shares
// the same FakeDevice, so the test can inspect that device after the port owns the backend.
class InProcessFactory : public ::testing::Test {
 protected:
  void SetUp() override {
    zmk::SetInProcessDeviceFactory([this](const std::string& name, uint32_t baud) {
      opened.push_back(name + "@" + std::to_string(baud));
      return std::make_unique<FakeBackend>(device);
    });
  }
  // Installs an empty factory again, so later tests, such as the one that opens "sim" without a
  // factory, run with none.
  void TearDown() override { zmk::SetInProcessDeviceFactory({}); }

  std::shared_ptr<FakeDevice> device = std::make_shared<FakeDevice>();
  std::vector<std::string> opened;
};

TEST_F(InProcessFactory, NamesThatReachTheFactory) {
  // Only "sim" and names starting with "sim:" reach the factory, even with nothing after the
  // colon. The match is case-sensitive, and "simulator" has no colon.
  const std::pair<const char*, bool> cases[] = {
      {"sim", true}, {"sim:meter2", true}, {"sim:", true}, {"simulator", false}, {"SIM", false},
  };
  for (const auto& [name, served] : cases) {
    opened.clear();
    zmk::TzmkComPort port;
    port.SetPortName(name);
    port.SetBaudRate(57600);
    EXPECT_EQ(port.Open(), served) << name;
    // The factory receives the full name, suffix included, together with the baud rate that was
    // set.
    EXPECT_EQ(opened, served ? std::vector<std::string>{std::string(name) + "@57600"}
                             : std::vector<std::string>{})
        << name;
  }
}

TEST_F(InProcessFactory, PortTalksThroughTheBackend) {
  zmk::TzmkComPort port;
  port.SetPortName("sim");
  ASSERT_TRUE(port.Open());
  const uint8_t frame[] = {0x01, 0x11, 0xC0, 0x2C};
  ASSERT_TRUE(port.WriteBlock(frame, sizeof frame));
  ASSERT_TRUE(port.WriteByte(0x7E));
  EXPECT_EQ(device->written, (std::vector<uint8_t>{0x01, 0x11, 0xC0, 0x2C, 0x7E}));

  device->input = {0x10, 0x20};
  uint8_t byte = 0;
  // A zero wait still succeeds because input is already queued.
  ASSERT_TRUE(port.WaitInput(0));
  ASSERT_TRUE(port.ReadByte(byte));
  EXPECT_EQ(byte, 0x10);
  // The purge drops 0x20, which is still queued, so the next read finds nothing.
  port.Purge();
  EXPECT_EQ(device->purges, 1);
  EXPECT_FALSE(port.ReadByte(byte));

  device->gone = true;
  EXPECT_TRUE(port.IsGone());
  port.Close();
  // Once closed, the port no longer reports gone, even though the device still is.
  EXPECT_FALSE(port.IsGone());
  port.Purge();  // closed: does not reach the device
  EXPECT_EQ(device->purges, 1);
}

TEST_F(InProcessFactory, FactoryReturningNothingFailsOpen) {
  zmk::SetInProcessDeviceFactory([](const std::string&, uint32_t) { return nullptr; });
  zmk::TzmkComPort port;
  port.SetPortName("sim");
  EXPECT_FALSE(port.Open());
  zmk::SetInProcessDeviceFactory({});
  // Clearing the factory leaves "sim" with nothing to open it.
  EXPECT_FALSE(port.Open());
}

}  // namespace

// The device operations on the simulated meter in process (port "sim"), with every request
// frame recorded and a way to make the meter's replies fail from a chosen request on.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MeterSim.h"
#include "Operations.h"
#include "support/RecordingHost.h"
#include "support/TempDir.h"

namespace vkp::ops::test {

using Bytes = std::vector<uint8_t>;

using vkp::test::TempDir;

// Function code and start register of a request frame.
inline uint8_t FunctionOf(const Bytes& frame) {
  return frame.size() > 1 ? frame[1] : 0;
}
inline int StartOf(const Bytes& frame) {
  return frame.size() > 3 ? frame[2] << 8 | frame[3] : -1;
}
inline bool IsRequest(const Bytes& frame, uint8_t function, int start) {
  return FunctionOf(frame) == function && StartOf(frame) == start;
}
// Data bytes of a function 16 request.
inline Bytes WriteData(const Bytes& frame) {
  if (frame.size() < 9) return {};
  return Bytes(frame.begin() + 7, frame.end() - 2);
}

class SimOpsTest : public ::testing::Test {
 public:
  static constexpr uint8_t kAddress = 5;

  void SetUp() override {
    ASSERT_FALSE(dir_.Path().empty());
    const auto frozen = sim::SteadyClock::now();
    meter->SetTimeSource([frozen] { return frozen; });
    meter->SetNoise(0, 1);
    meter->SetAddress(kAddress);
    sim::InstallInProcessMeter(meter);
    // Shorter waits than the window's, so that a silent meter costs little.
    ops.Dlx1204().SetPacketTimeout(100);
    ops.Dlx1204().SetByteTimeout(40);
    ops.Dlx1204().SetFrameObserver([this](bool sent, const uint8_t* data, std::size_t size) {
      if (!sent) return;
      Bytes frame(data, data + size);
      sent_.push_back(frame);
      if (on_sent) on_sent(frame);
      if (fail_from_ && fail_from_(frame)) {
        meter->ArmFault(sim::Fault::kBadCrc, sim::kEveryRequest);
        fail_from_ = nullptr;
      }
    });
  }
  void TearDown() override { sim::UninstallInProcessMeter(); }

  // From the first request that matches on, every reply of the meter has a damaged CRC.
  void FailFrom(std::function<bool(const Bytes&)> match) { fail_from_ = std::move(match); }
  void FailFrom(uint8_t function, int start) {
    FailFrom([=](const Bytes& f) { return IsRequest(f, function, start); });
  }

  const std::vector<Bytes>& Sent() const { return sent_; }
  std::vector<Bytes> Sent(uint8_t function) const {
    std::vector<Bytes> frames;
    for (const auto& f : sent_)
      if (FunctionOf(f) == function) frames.push_back(f);
    return frames;
  }

  // The meter's configuration area as image bytes.
  config::ConfigImage MeterImage() const {
    config::ConfigImage area{};
    const auto regs = meter->ReadRegisters(0, config::kRegisterCount);
    for (std::size_t r = 0; regs && r < regs->size(); ++r)
      config::SetRegister(area, static_cast<int>(r), (*regs)[r]);
    return area;
  }

  // Fills the meter's configuration area with a pattern that no default matches.
  void FillMeter(uint32_t seed) {
    for (uint16_t r = 0; r < config::kRegisterCount; ++r) {
      seed = seed * 1103515245u + 12345u;
      meter->SetRegister(r, static_cast<uint16_t>(seed >> 12));
    }
  }

  // Registers the meter computes when read (readings, check values, the reset command, the
  // clock): what was written there does not read back.
  static bool IsLive(int r) {
    return (r >= 36 && r <= 59) || (r >= 107 && r <= 130) || r == 151 || (r >= 283 && r <= 286);
  }

  // The meter's stored registers equal `want`, except the live ones and those `skip` names.
  // The meter clears the PC flag (bit 15) of the system word when it takes a configuration.
  void ExpectStoredRegisters(const config::ConfigImage& want,
                             const std::function<bool(int)>& skip = nullptr) {
    const config::ConfigImage area = MeterImage();
    for (int r = 0; r < static_cast<int>(config::kRegisterCount); ++r) {
      if (IsLive(r) || (skip && skip(r))) continue;
      const uint16_t flag = r == 278 ? 0x8000 : 0;
      EXPECT_EQ(config::GetRegister(area, r), config::GetRegister(want, r) & ~flag)
          << "register " << r;
    }
  }

  void ExpectLinkClosedAndProgressHidden() {
    EXPECT_FALSE(ops.zmkComPort().IsOpen());
    EXPECT_FALSE(host.progress_visible);
  }

  std::filesystem::path DataFolder() const { return dir_.Path() / "Data"; }

  TempDir dir_;
  std::shared_ptr<sim::Meter> meter = std::make_shared<sim::Meter>();
  RecordingHost host;
  config::ConfigImage image{};
  editor::Editor editor;
  // Sunday 2026-03-01 09:05:07.
  zmk::LocalDateTime now{2026, 3, 1, 9, 5, 7, 0};
  DeviceOperations ops{host, image, editor, DataFolder(), [this] { return now; }};
  ConnectionSettings settings{"sim", 57600, kAddress + 0.7};
  // Told of every request frame as it is sent (before the meter answers it).
  std::function<void(const Bytes&)> on_sent;

 private:
  std::vector<Bytes> sent_;
  std::function<bool(const Bytes&)> fail_from_;
};

}  // namespace vkp::ops::test

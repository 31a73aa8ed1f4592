// A link to the in-process meter whose requests a test can change or swallow on their way.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "InProcess.h"
#include "ZmKComPort.h"
#include "ZmkUtils.h"

namespace vkp::cli::test {

// Sees each request frame; may change it (the CRC is then recomputed). False swallows it.
using RequestHook = std::function<bool(std::vector<uint8_t>& frame)>;

class TamperLink : public zmk::PortBackend {
 public:
  TamperLink(std::unique_ptr<zmk::PortBackend> inner, RequestHook hook)
      : inner_(std::move(inner)), hook_(std::move(hook)) {}

  bool Write(const uint8_t* data, std::size_t size) override {
    std::vector<uint8_t> frame(data, data + size);
    const std::vector<uint8_t> original = frame;
    if (!hook_(frame)) return true;
    if (frame != original && frame.size() > 2) {
      const uint16_t crc = zmk::Crc16(0xFFFF, frame.data(), static_cast<int>(frame.size() - 2));
      frame[frame.size() - 2] = static_cast<uint8_t>(crc & 0xFF);
      frame[frame.size() - 1] = static_cast<uint8_t>(crc >> 8);
    }
    return inner_->Write(frame.data(), frame.size());
  }
  int Read(uint8_t* data, std::size_t size) override { return inner_->Read(data, size); }
  bool WaitReadable(uint32_t timeout_ms) override { return inner_->WaitReadable(timeout_ms); }
  void Purge() override { inner_->Purge(); }
  bool Gone() const override { return inner_->Gone(); }

 private:
  std::unique_ptr<zmk::PortBackend> inner_;
  RequestHook hook_;
};

// The port name "sim" reaches `meter` through a TamperLink.
inline void InstallTamperedMeter(std::shared_ptr<sim::Meter> meter, RequestHook hook) {
  zmk::SetInProcessDeviceFactory([meter, hook](const std::string&, uint32_t baud) {
    return std::make_unique<TamperLink>(sim::OpenInProcessLink(meter, baud), hook);
  });
}

// Function and first register of a request frame.
inline bool IsRequest(const std::vector<uint8_t>& frame, uint8_t function, int first) {
  return frame.size() >= 6 && frame[1] == function && (frame[2] << 8 | frame[3]) == first;
}

}  // namespace vkp::cli::test

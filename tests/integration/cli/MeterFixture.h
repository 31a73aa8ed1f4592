// A simulated meter reached by vkpcfg in process ("sim") or over a pseudo-terminal, with its
// clock and readings frozen so that every read of it gives the same bytes.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CliHarness.h"
#include "EditorJson.h"
#include "MeterSim.h"

namespace vkp::cli::test {

enum class LinkKind { kInProcess, kPty };

inline std::string LinkName(const ::testing::TestParamInfo<LinkKind>& info) {
  return info.param == LinkKind::kInProcess ? "InProcess" : "Pty";
}

inline void Freeze(sim::Meter& meter) {
  const auto frozen = sim::SteadyClock::now();
  meter.SetTimeSource([frozen] { return frozen; });
  meter.SetNoise(0.0, 1);
  meter.SetLineTiming({115200, 0, false});
}

// The meter's configuration area as an image.
inline config::ConfigImage MeterImage(sim::Meter& meter) {
  config::ConfigImage image{};
  const auto registers = meter.ReadRegisters(0, 480);
  EXPECT_TRUE(registers.has_value());
  if (!registers) return image;
  for (std::size_t r = 0; r < registers->size(); ++r)
    config::SetRegister(image, static_cast<int>(r), (*registers)[r]);
  return image;
}

inline Json EditorJsonOf(const config::ConfigImage& image) {
  editor::Editor editor;
  editor.ImageToEditor(image);
  return EditorJson(editor);
}

class MeterFixture : public ::testing::TestWithParam<LinkKind> {
 protected:
  void SetUp() override {
    Freeze(*meter);
    if (GetParam() == LinkKind::kInProcess) {
      sim::InstallInProcessMeter(meter);
      port = "sim";
    } else {
      server = std::make_unique<sim::PtyServer>(meter);
      std::string error;
      ASSERT_TRUE(server->Start("", &error)) << error;
      port = server->Path();
    }
  }
  void TearDown() override {
    if (server) server->Stop();
    sim::UninstallInProcessMeter();
  }

  // vkpcfg with the meter's port and speed after the arguments.
  CliRun Run(std::vector<std::string> args, const std::string& input = "") {
    for (const char* option : {"--port", "", "--speed", "115200"})
      args.emplace_back(*option ? option : port.c_str());
    return RunVkpcfg(args, folder.DataFolder(), input);
  }

  std::shared_ptr<sim::Meter> meter = std::make_shared<sim::Meter>();
  std::unique_ptr<sim::PtyServer> server;
  std::string port;
  ScratchFolder folder;
};

}  // namespace vkp::cli::test

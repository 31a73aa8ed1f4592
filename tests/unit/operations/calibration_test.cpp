// Calibration runs, coefficient writes and resets on a scripted register device, with an
// injected clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "Calibration.h"
#include "IniFile.h"
#include "Messages.h"
#include "ScriptedLink.h"
#include "support/RecordingHost.h"
#include "support/SimFixture.h"

namespace vkp::ops::test {
namespace {

using zmk::test::Answer;
using zmk::test::RegisterDevice;
using Channel = CalibrationChannel;
using Group = CalibrationGroup;
using namespace std::chrono_literals;

// Drives Calibration against a scripted register device whose responder a test can override, with
// a clock that moves only when the test changes elapsed. The fixture seeds the coefficient
// registers with the default bit patterns, each stored as two 16-bit registers with the high word
// first, and register r appears in the image at bytes 2r and 2r+1. Tests start runs and feed ticks
// that read the meter and take samples. They then call Write or ResetCoefficients and check the
// register values and the (function, start) pairs of the requests sent. kT and kP are the default
// temperature and pressure coefficient bits.
constexpr uint32_t kT = kDefaultTemperatureCoefficientBits;
constexpr uint32_t kP = kDefaultPressureCoefficientBits;

class CalibrationTest : public ::testing::Test {
 public:
  void SetUp() override {
    // Clears the device's first 480 registers and the two at 1131 and 1132, so every value a test
    // did not set reads as zero.
    for (uint16_t r = 0; r < 480; ++r)
      device->regs[r] = 0;
    device->regs[1131] = device->regs[1132] = 0;
    // Registers 384, 390 and 392 hold the T3, T2 and T1 coefficients, as the write-order test
    // shows, and each starts at the temperature default.
    for (int reg : {384, 390, 392})
      SetBits(reg, kT);
    // Registers 386 and 388 hold the P2 and P1 coefficients, each starting at the pressure
    // default.
    for (int reg : {386, 388})
      SetBits(reg, kP);
    // Each request goes to override_ first. When override_ is empty or returns nullopt, the
    // scripted device answers, so a refusal affects only the requests it matches.
    link.SetResponder([this](const Bytes& q) {
      if (override_) {
        if (auto answer = override_(q)) return *answer;
      }
      return (*device)(q);
    });
    ops.ApplySettings({"sim:bench", 57600, 1});
    // Short packet and byte timeouts keep refused or unanswered exchanges brief.
    ops.Dlx1204().SetPacketTimeout(50);
    ops.Dlx1204().SetByteTimeout(20);
  }

  // Splits a 32-bit value across reg and reg + 1 with the high half first. Bits reverses this, so
  // SetBits(384, 0x37A448EE) reads back as 0x37A448EE.
  void SetBits(int reg, uint32_t bits) {
    device->regs[static_cast<uint16_t>(reg)] = static_cast<uint16_t>(bits >> 16);
    device->regs[static_cast<uint16_t>(reg + 1)] = static_cast<uint16_t>(bits);
  }
  uint32_t Bits(int reg) {
    return uint32_t(device->regs[static_cast<uint16_t>(reg)]) << 16 |
           device->regs[static_cast<uint16_t>(reg + 1)];
  }
  void SetFloat(int reg, float value) { SetBits(reg, std::bit_cast<uint32_t>(value)); }
  // Stores the check as its two's-complement bits, so negative checks such as -2001 read back
  // unchanged.
  void SetCheck(Channel c, int32_t value) {
    SetBits(RegistersOf(c).check, static_cast<uint32_t>(value));
  }
  void SetMeasured(Channel c, float value) { SetFloat(RegistersOf(c).measured, value); }

  // Requests of one function code sent from now on, as (function, start) pairs.
  std::size_t Mark() const { return link.Requests().size(); }
  // Lists every request sent since mark, of any function, as (function, start) pairs in sending
  // order. Mark supplies the request count to pass here.
  std::vector<std::pair<int, int>> Since(std::size_t mark) const {
    std::vector<std::pair<int, int>> out;
    const auto& all = link.Requests();
    for (std::size_t i = mark; i < all.size(); ++i)
      out.emplace_back(FunctionOf(all[i]), StartOf(all[i]));
    return out;
  }

  // Fails every request of `function` at `start` with an exception reply.
  void Refuse(uint8_t function, int start) {
    // Replaces any earlier override, so only one refusal is active at a time. The reply echoes the
    // address, sets the function's top bit and carries exception code 2, while unmatched requests
    // still reach the device.
    override_ = [=](const Bytes& q) -> std::optional<Answer> {
      if (!IsRequest(q, function, start)) return std::nullopt;
      return zmk::test::Reply({q[0], static_cast<uint8_t>(function | 0x80), 2});
    };
  }

  // A run of `ticks` samples of the group, stopped afterwards.
  void Sampled(Group group, int ticks) {
    // Show opens the link, so it is called only when the port is not open yet.
    if (!ops.zmkComPort().IsOpen()) cal.Show();
    cal.Start(group);
    for (int i = 0; i < ticks; ++i) {
      // Each tick first advances the injected clock by 500 ms. A failed ASSERT here returns from
      // this helper only, so the caller's test goes on.
      elapsed += 500ms;
      ASSERT_TRUE(cal.Tick());
    }
    cal.Stop(group);
  }

  // Selects c and clears the other two temperature channels, so a write touches only c's
  // coefficient.
  void OnlyTemperature(Channel c) {
    for (Channel t : {Channel::kT1, Channel::kT2, Channel::kT3})
      cal.SetSelected(t, t == c);
  }

  zmk::test::ScriptedLink link;
  std::shared_ptr<RegisterDevice> device = std::make_shared<RegisterDevice>();
  // Per-request hook consulted before the device; an empty function or a nullopt result lets the
  // device answer.
  std::function<std::optional<Answer>(const Bytes&)> override_;
  RecordingHost host;
  // Zero-initialised, so a coefficient slot that still reads 0 shows that Write never updated it.
  config::ConfigImage image{};
  editor::Editor editor;
  DeviceOperations ops{host, image, editor, "Data"};
  TempDir dir;
  config::IniFile ini{dir.Path() / "settings.ini"};
  std::chrono::steady_clock::time_point t0 = std::chrono::steady_clock::now();
  std::chrono::milliseconds elapsed{0};
  // Declared last, so ops, host and ini exist when it is built. The clock returns t0 + elapsed, so
  // time moves only when a test changes elapsed.
  Calibration cal{ops, host, &ini, [this] { return t0 + elapsed; }};
};

TEST_F(CalibrationTest, ReferenceOverMeanTimesTheOldCoefficientReachesMeterAndImage) {
  OnlyTemperature(Channel::kT3);
  SetMeasured(Channel::kT3, 101.0f);
  cal.Show();
  // Three 500 ms ticks take three samples of 101, so the mean is exactly 101.
  Sampled(Group::kTemperature, 3);
  EXPECT_EQ(cal.Count(Channel::kT3), 3u);
  EXPECT_EQ(cal.ShownMean(Channel::kT3), 101.0f);

  const std::size_t mark = Mark();
  cal.Write(Group::kTemperature);
  EXPECT_TRUE(host.messages.empty());
  // 100 / 101 × 1.9780127E-05, rounded to single precision.
  EXPECT_EQ(Bits(384), 0x37A448EEu);
  // The image holds the same value at bytes 768 to 771, twice the register number, high byte
  // first.
  EXPECT_EQ(Bytes(image.begin() + 768, image.begin() + 772), (Bytes{0x37, 0xA4, 0x48, 0xEE}));
  // Write reads the current T3 coefficient with function 3 and then writes the new one with
  // function 16. T2 and T1 are not selected, so they keep kT.
  EXPECT_EQ(Since(mark), (std::vector<std::pair<int, int>>{{3, 384}, {16, 384}}));
  EXPECT_EQ(Bits(390), kT);
  EXPECT_EQ(Bits(392), kT);
}

TEST_F(CalibrationTest, PressureWritesTheSelectedChannelWithItsReference) {
  // Pressure channels act as radio buttons: selecting P2 deselects P1, which is selected by
  // default.
  cal.SetSelected(Channel::kP2, true);
  EXPECT_FALSE(cal.Selected(Channel::kP1));
  cal.SetSelected(Channel::kP2, false);  // a radio button cannot be cleared
  EXPECT_TRUE(cal.Selected(Channel::kP2));
  SetMeasured(Channel::kP2, 10.5f);
  SetMeasured(Channel::kP1, 3.0f);
  // Only the selected P2 is sampled; P1's measured 3.0 is never taken.
  Sampled(Group::kPressure, 2);
  EXPECT_EQ(cal.Count(Channel::kP1), 0u);

  cal.Write(Group::kPressure);
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(Bits(386), 0x36C9539Cu);  // 10 / 10.5 × 6.3E-06
  EXPECT_EQ(Bits(388), kP);
  EXPECT_EQ(config::GetRegisterU32(image, 386), 0x36C9539Cu);
}

TEST_F(CalibrationTest, TemperatureChannelsAreWrittenT3ThenT2ThenT1) {
  for (Channel c : {Channel::kT1, Channel::kT2, Channel::kT3})
    SetMeasured(c, 100.0f);
  // One sample per channel with a mean of 100; every temperature channel starts selected.
  Sampled(Group::kTemperature, 1);
  const std::size_t mark = Mark();
  cal.Write(Group::kTemperature);
  // Each channel is read and then written before the next one: T3 at 384, then T2 at 390, then T1
  // at 392.
  EXPECT_EQ(Since(mark), (std::vector<std::pair<int, int>>{
                             {3, 384}, {16, 384}, {3, 390}, {16, 390}, {3, 392}, {16, 392}}));
  EXPECT_EQ(Bits(392), kT) << "reference equals the mean";
}

TEST_F(CalibrationTest, CheckValueDecidesWhetherATemperatureSampleIsTaken) {
  cal.Show();
  struct Case {
    int32_t check;
    uint32_t taken;
  };
  // A sample counts only when the check lies in -2000 to 1999 inclusive; both int32 extremes fall
  // outside.
  const Case cases[] = {{std::numeric_limits<int32_t>::min(), 0},
                        {-2001, 0},
                        {-2000, 1},
                        {0, 1},
                        {1999, 1},
                        {2000, 0},
                        {std::numeric_limits<int32_t>::max(), 0}};
  SetMeasured(Channel::kT1, 50.0f);
  // T3's check of 2000 keeps it unsampled. T2's check register stays 0 from SetUp, so T2 is
  // sampled on every tick.
  SetCheck(Channel::kT3, 2000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.check);
    SetCheck(Channel::kT1, c.check);
    // Each Start clears the counts, which is why T2 shows 1 in every case rather than a running
    // total.
    cal.Start(Group::kTemperature);
    ASSERT_TRUE(cal.Tick());
    cal.Stop(Group::kTemperature);
    EXPECT_EQ(cal.Count(Channel::kT1), c.taken);
    EXPECT_EQ(cal.Count(Channel::kT2), 1u);
    EXPECT_EQ(cal.Count(Channel::kT3), 0u);
  }
}

TEST_F(CalibrationTest, TicksShowReadingsWithoutARunAndBlinkWhileRunning) {
  cal.Show();
  const std::pair<Channel, float> readings[] = {{Channel::kT1, 1.5f},
                                                {Channel::kT2, 2.5f},
                                                {Channel::kT3, 3.5f},
                                                {Channel::kP1, 4.5f},
                                                {Channel::kP2, 5.5f}};
  for (auto [c, v] : readings)
    SetFloat(RegistersOf(c).reading, v);
  EXPECT_FALSE(cal.Reading(Channel::kT1).has_value());
  // A tick without a run still reads all five reading registers but takes no samples.
  ASSERT_TRUE(cal.Tick());
  for (auto [c, v] : readings)
    EXPECT_EQ(cal.Reading(c), v) << ChannelName(c);
  EXPECT_EQ(cal.Count(Channel::kT1), 0u);
  EXPECT_EQ(cal.PanelColour(Group::kTemperature), kMoneyGreen);

  cal.Start(Group::kTemperature);
  std::vector<Rgb> colours;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(cal.Tick());
    colours.push_back(cal.PanelColour(Group::kTemperature));
  }
  // While a group runs, its panel alternates between lime and money green, starting with lime. The
  // idle group stays money green.
  EXPECT_EQ(colours, (std::vector<Rgb>{kLime, kMoneyGreen, kLime}));
  EXPECT_EQ(cal.PanelColour(Group::kPressure), kMoneyGreen);
  cal.Stop(Group::kTemperature);
  EXPECT_EQ(cal.PanelColour(Group::kTemperature), kMoneyGreen);
}

TEST_F(CalibrationTest, AutoStopEndsTheRunAtTheFirstTickPastTheInterval) {
  // Settings stored before Show are the ones Show loads into AutoStop and AutoStopInterval.
  ASSERT_TRUE(ini.WriteBool("Global", "AutoStop", true));
  ASSERT_TRUE(ini.WriteInteger("Global", "AutoStopInterval", 20));
  cal.Show();
  ASSERT_TRUE(cal.AutoStop());
  ASSERT_EQ(cal.AutoStopInterval(), 20);

  cal.Start(Group::kTemperature);
  // At 10 s and at exactly 20 s the run continues, because stopping needs more than the 20 s
  // interval to have passed.
  for (auto at : {10s, 20s}) {
    elapsed = at;
    ASSERT_TRUE(cal.Tick());
    EXPECT_TRUE(cal.Running(Group::kTemperature));
  }
  // At 20.5 s the tick still takes its sample and then stops the run, leaving three samples.
  elapsed = 20500ms;
  ASSERT_TRUE(cal.Tick());
  EXPECT_FALSE(cal.Running(Group::kTemperature));
  EXPECT_EQ(cal.PanelColour(Group::kTemperature), kMoneyGreen);
  EXPECT_EQ(cal.Count(Channel::kT1), 3u) << "the last tick still takes its sample";
  EXPECT_TRUE(cal.CanClose());

  // Without auto-stop a run goes on.
  cal.SetAutoStop(false);
  cal.Start(Group::kPressure);
  elapsed += 1000s;
  ASSERT_TRUE(cal.Tick());
  EXPECT_TRUE(cal.Running(Group::kPressure));
}

TEST_F(CalibrationTest, ASilentMeterNeitherSamplesNorAutoStops) {
  cal.Show();
  cal.SetAutoStop(true);
  cal.SetAutoStopInterval(1);
  cal.Start(Group::kTemperature);
  // Refusing the read at 107 makes every tick fail.
  Refuse(3, 107);
  elapsed = 30s;
  // A failed tick returns false and skips both sampling and the auto-stop check, even though 30 s
  // is well past the 1 s interval.
  EXPECT_FALSE(cal.Tick());
  EXPECT_TRUE(cal.Running(Group::kTemperature));
  EXPECT_EQ(cal.Count(Channel::kT1), 0u);
  EXPECT_FALSE(cal.Reading(Channel::kT1).has_value());
  // The run is still active, so the dialog cannot close, and a failed tick shows no message.
  EXPECT_FALSE(cal.CanClose());
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(CalibrationTest, AFailedTickMarksTheReadingsStaleAndAddsNothing) {
  cal.Show();
  SetMeasured(Channel::kT1, 100.0f);
  SetFloat(RegistersOf(Channel::kT1).reading, 7.0f);
  int changes = 0;
  // The listener counts notifications, so the test can see that the stale state was reported.
  cal.SetChangeListener([&] { ++changes; });
  cal.Start(Group::kTemperature);
  ASSERT_TRUE(cal.Tick());
  EXPECT_FALSE(cal.Stale());
  ASSERT_EQ(cal.Count(Channel::kT1), 1u);

  // The meter stops answering the second block: the first block's fresh values are not taken.
  SetMeasured(Channel::kT1, 500.0f);
  SetFloat(RegistersOf(Channel::kT1).reading, 9.0f);
  // The new values 500 and 9 must not appear anywhere until a tick succeeds.
  Refuse(3, 107);
  changes = 0;
  for (int i = 0; i < 3; ++i)
    EXPECT_FALSE(cal.Tick());
  EXPECT_TRUE(cal.Stale()) << "the old readings are not shown as current";
  EXPECT_GE(changes, 1) << "the dialog is told, so that it greys the readings";
  EXPECT_EQ(cal.Reading(Channel::kT1), 7.0f);
  EXPECT_EQ(cal.Count(Channel::kT1), 1u);
  // Sum and mean still reflect only the first sample of 100.
  EXPECT_EQ(cal.Sum(Channel::kT1), 100.0f);
  EXPECT_EQ(cal.ShownMean(Channel::kT1), 100.0f);

  override_ = nullptr;
  // Once the device answers again, the tick clears Stale, shows 9 and adds the sample of 500.
  ASSERT_TRUE(cal.Tick());
  EXPECT_FALSE(cal.Stale());
  EXPECT_EQ(cal.Reading(Channel::kT1), 9.0f);
  EXPECT_EQ(cal.Count(Channel::kT1), 2u);
  cal.SetChangeListener(nullptr);
}

TEST_F(CalibrationTest, ARunWithoutAGoodSampleWritesNothingAndSaysWhy) {
  OnlyTemperature(Channel::kT3);
  SetMeasured(Channel::kT3, 90.0f);
  Sampled(Group::kTemperature, 2);  // an earlier run with samples and a shown mean
  ASSERT_EQ(cal.ShownMean(Channel::kT3), 90.0f);
  EXPECT_FALSE(cal.MeanStale(Channel::kT3));

  cal.Start(Group::kTemperature);
  // Start has already cleared the counts while the old mean stays on show. Refusing the read at 36
  // then fails every tick, so this run takes no samples.
  Refuse(3, 36);
  for (int i = 0; i < 4; ++i) {
    elapsed += 500ms;
    EXPECT_FALSE(cal.Tick());
  }
  cal.Stop(Group::kTemperature);
  EXPECT_TRUE(cal.MeanStale(Channel::kT3)) << "the mean shown is the earlier run's";
  override_ = nullptr;
  const std::size_t mark = Mark();
  // With no samples in the last run, Write shows the no-samples message, sends no request and
  // leaves 384 at kT.
  cal.Write(Group::kTemperature);
  EXPECT_EQ(host.Texts(), std::vector<std::string>{std::string(kMsgNoSamples)});
  EXPECT_TRUE(Since(mark).empty());
  EXPECT_EQ(Bits(384), kT);
}

TEST_F(CalibrationTest, WriteDoesNothingWhileEitherGroupRuns) {
  Sampled(Group::kTemperature, 1);
  Sampled(Group::kPressure, 1);
  for (Group running : {Group::kTemperature, Group::kPressure}) {
    // While either group runs, writes for both groups are ignored without a message.
    cal.Start(running);
    const std::size_t mark = Mark();
    cal.Write(Group::kTemperature);
    cal.Write(Group::kPressure);
    EXPECT_TRUE(Since(mark).empty());
    cal.Stop(running);
  }
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(Bits(384), kT);
}

TEST_F(CalibrationTest, ATickedChannelWithoutSamplesStopsTheWrite) {
  // A check of 2000 rejects every T2 sample, while T2 stays selected.
  SetCheck(Channel::kT2, 2000);
  Sampled(Group::kTemperature, 2);
  ASSERT_EQ(cal.Count(Channel::kT2), 0u);
  const std::size_t mark = Mark();
  // A selected channel with no samples stops the whole write before the first request, so T3 and
  // T1 are not written either.
  cal.Write(Group::kTemperature);
  EXPECT_EQ(host.Texts(), std::vector<std::string>{"Нет данных для записи."});
  EXPECT_EQ(host.messages[0].title, "Ошибка");
  EXPECT_TRUE(Since(mark).empty());

  host.messages.clear();
  cal.Write(Group::kPressure);  // P1 selected, never sampled
  EXPECT_EQ(host.Texts(), std::vector<std::string>{"Нет данных для записи."});
}

TEST_F(CalibrationTest, ReadFailureForT3AbandonsT2AndT1) {
  for (Channel c : {Channel::kT1, Channel::kT2, Channel::kT3})
    SetMeasured(c, 90.0f);
  Sampled(Group::kTemperature, 1);
  // The read of T3's coefficient at 384 fails.
  Refuse(3, 384);
  const config::ConfigImage before = image;
  const std::size_t mark = Mark();
  // Write stops at the first read error. Only function 3 requests follow, T2 and T1 keep kT, and
  // the image is unchanged.
  cal.Write(Group::kTemperature);
  EXPECT_EQ(host.Texts(), std::vector<std::string>{"Ошибка чтения данных (T3)."});
  for (const auto& [fn, start] : Since(mark))
    EXPECT_EQ(fn, 3) << "nothing written, after " << start;
  EXPECT_EQ(Bits(390), kT);
  EXPECT_EQ(Bits(392), kT);
  EXPECT_EQ(image, before);
}

TEST_F(CalibrationTest, WriteFailureForT3StillProcessesT2AndT1) {
  for (Channel c : {Channel::kT1, Channel::kT2, Channel::kT3})
    SetMeasured(c, 200.0f);
  Sampled(Group::kTemperature, 1);
  // Only the write to 384 is refused; the read before it still succeeds.
  Refuse(16, 384);
  cal.Write(Group::kTemperature);
  EXPECT_EQ(host.Texts(), std::vector<std::string>{"Ошибка записи данных (T3)."});
  // A reference of 100 over a mean of 200 halves each coefficient, so the expected value is 0.5 ×
  // kT rounded to float.
  const auto half = static_cast<float>(0.5L * std::bit_cast<float>(kT));
  // The failed write leaves the meter's T3 coefficient at kT. The image still gets the new value,
  // and the write goes on to T2 and T1.
  EXPECT_EQ(Bits(384), kT);
  EXPECT_EQ(config::GetRegisterF32(image, 384), half) << "the image holds the new value";
  EXPECT_EQ(std::bit_cast<float>(Bits(390)), half);
  EXPECT_EQ(std::bit_cast<float>(Bits(392)), half);
}

TEST_F(CalibrationTest, AChannelWhoseMeanIsZeroIsSkippedWithAMessage) {
  for (Channel c : {Channel::kT1, Channel::kT3})
    SetMeasured(c, 200.0f);
  SetMeasured(Channel::kT2, 0.0f);
  // T2 has a mean of zero, so it is skipped with its own message while T3 and T1 are processed.
  Sampled(Group::kTemperature, 2);
  const std::size_t mark = Mark();
  cal.Write(Group::kTemperature);
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].text, ZeroMeanMessage("T2"));
  EXPECT_NE(host.messages[0].text.find("T2"), std::string::npos);
  // T2 gets neither a read nor a write.
  EXPECT_EQ(Since(mark),
            (std::vector<std::pair<int, int>>{{3, 384}, {16, 384}, {3, 392}, {16, 392}}));
  EXPECT_EQ(Bits(390), kT);
  EXPECT_EQ(config::GetRegisterU32(image, 390), 0u) << "image untouched for T2";
}

TEST_F(CalibrationTest, ACoefficientThatIsNotAFiniteNumberIsNotWritten) {
  OnlyTemperature(Channel::kT1);
  SetMeasured(Channel::kT1, 100.0f);
  SetBits(392, 0x7FC00000);  // NaN in the meter
  Sampled(Group::kTemperature, 1);
  const std::size_t mark = Mark();
  cal.Write(Group::kTemperature);
  EXPECT_EQ(host.Texts(), std::vector<std::string>{NonFiniteCoefficientMessage("T1")});
  // The coefficient is read and the non-finite result is reported; no write follows.
  EXPECT_EQ(Since(mark), (std::vector<std::pair<int, int>>{{3, 392}}));
}

TEST_F(CalibrationTest, ResetWritesTheDefaultsInOrderAndLeavesRunAndImage) {
  cal.Show();
  // Marks registers 384 to 407, so both the written and the untouched registers can be seen.
  for (int reg = 384; reg < 408; reg += 2)
    SetBits(reg, 0x12345678);
  cal.Start(Group::kTemperature);
  ASSERT_TRUE(cal.Tick());
  // A distinct fill shows that the reset does not copy its values into the image.
  image.fill(0x3C);
  const std::size_t mark = Mark();
  host.answer_yes = true;
  cal.ResetCoefficients();

  // Reset writes without reading, in this order: T3, T2, T1, then P1 at 388 before P2 at 386. It
  // then sets six more pairs, from 396 to 406, to zero.
  EXPECT_EQ(Since(mark), (std::vector<std::pair<int, int>>{{16, 384},
                                                           {16, 390},
                                                           {16, 392},
                                                           {16, 388},
                                                           {16, 386},
                                                           {16, 396},
                                                           {16, 398},
                                                           {16, 400},
                                                           {16, 402},
                                                           {16, 404},
                                                           {16, 406}}));
  for (int reg : {384, 390, 392})
    EXPECT_EQ(Bits(reg), 0x37A5ED80u);
  for (int reg : {386, 388})
    EXPECT_EQ(Bits(reg), 0x36D36497u);
  for (int reg = 396; reg < 408; reg += 2)
    EXPECT_EQ(Bits(reg), 0u);
  EXPECT_EQ(Bits(394), 0x12345678u) << "G is not touched";
  EXPECT_TRUE(std::all_of(image.begin(), image.end(), [](uint8_t b) { return b == 0x3C; }));
  // The run and its sample survive the reset.
  EXPECT_TRUE(cal.Running(Group::kTemperature));
  EXPECT_EQ(cal.Count(Channel::kT1), 1u);
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(CalibrationTest, ResetDoesNotCheckItsWrites) {
  cal.Show();
  Refuse(16, 384);
  const std::size_t mark = Mark();
  host.answer_yes = true;
  cal.ResetCoefficients();
  auto requests = Since(mark);  // the refused write is repeated by the master
  // std::unique drops the consecutive repeats of the refused write, leaving one entry per register
  // pair. All 11 are still sent and no message appears.
  requests.erase(std::unique(requests.begin(), requests.end()), requests.end());
  EXPECT_EQ(requests.size(), 11u);
  EXPECT_EQ(requests.back(), (std::pair<int, int>{16, 406}));
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(CalibrationTest, ResetAsksWithNoAsTheDefaultAndNoWritesNothing) {
  cal.Show();
  host.answer_yes = false;
  const std::size_t mark = Mark();
  cal.ResetCoefficients();
  ASSERT_EQ(host.questions.size(), 1u);
  EXPECT_EQ(host.questions[0].title, kCoefficientResetTitle);
  EXPECT_EQ(host.questions[0].text, kMsgCoefficientResetQuestion);
  // The confirmation defaults to No, and answering No sends nothing.
  EXPECT_EQ(host.default_buttons, std::vector<DefaultButton>{DefaultButton::kNo});
  EXPECT_TRUE(Since(mark).empty());
  EXPECT_EQ(Bits(384), kT);
}

TEST_F(CalibrationTest, ShowOpensAndCloseClosesTheLinkAndStoresTheSettings) {
  cal.Show();
  EXPECT_TRUE(ops.zmkComPort().IsOpen());
  EXPECT_EQ(link.Opens(), 1);
  // With no stored settings, auto-stop is off and the interval is 20.
  EXPECT_FALSE(cal.AutoStop());
  EXPECT_EQ(cal.AutoStopInterval(), 20);

  cal.Show();  // already open: not opened again
  EXPECT_EQ(link.Opens(), 1);

  cal.SetAutoStop(true);
  // A fractional interval is stored truncated, so 35.9 becomes 35.
  cal.SetAutoStopInterval(35.9);
  cal.Start(Group::kPressure);
  // A running group blocks closing until it is stopped.
  EXPECT_FALSE(cal.CanClose());
  cal.Stop(Group::kPressure);
  EXPECT_TRUE(cal.CanClose());
  // Close closes the port and writes both settings to the ini file.
  cal.Close();
  EXPECT_FALSE(ops.zmkComPort().IsOpen());
  EXPECT_TRUE(ini.ReadBool("Global", "AutoStop", false));
  EXPECT_EQ(ini.ReadInteger("Global", "AutoStopInterval", 0), 35);

  // A new dialog built without a clock reads the stored values back on Show.
  Calibration again(ops, host, &ini);
  again.Show();
  EXPECT_TRUE(again.AutoStop());
  EXPECT_EQ(again.AutoStopInterval(), 35);
  again.Close();
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(CalibrationTest, StoredIntervalIsKeptInTheEditsRange) {
  // Show clamps the stored interval to 0 to 1000, so 5000 shows as 1000 and -3 as 0.
  for (auto [stored, shown] : {std::pair{5000, 1000}, std::pair{-3, 0}, std::pair{0, 0}}) {
    ASSERT_TRUE(ini.WriteInteger("Global", "AutoStopInterval", stored));
    cal.Show();
    EXPECT_EQ(cal.AutoStopInterval(), shown) << stored;
  }
}

TEST_F(CalibrationTest, ASettingsFileThatCannotBeWrittenIsReported) {
  // Pointing the ini at a directory makes the save in Close fail.
  config::IniFile blocked(dir.Path());  // a folder, not a file
  Calibration dialog(ops, host, &blocked);
  dialog.Close();
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].text, "Unable to write to " + dir.Path().string());
}

TEST_F(CalibrationTest, TicksDuringAWriteMessageAreIgnored) {
  OnlyTemperature(Channel::kT3);
  SetMeasured(Channel::kT3, 50.0f);
  Sampled(Group::kTemperature, 1);
  // The refused write makes Write show an error, and on_message runs while that error is up.
  Refuse(16, 384);
  std::vector<bool> nested;
  host.on_message = [&] {
    const std::size_t mark = Mark();
    // A tick during the message returns false and sends nothing.
    nested.push_back(cal.Tick());
    EXPECT_TRUE(Since(mark).empty());
  };
  cal.Write(Group::kTemperature);
  EXPECT_EQ(nested, std::vector<bool>{false});
  EXPECT_TRUE(cal.Tick()) << "a tick after the write runs";
}

TEST(CalibrationLaunchTest, ReferencesFollowTheSensorType) {
  editor::Editor editor;
  editor.CBP1range.SetItemIndex(2);
  // Indices 0, 1, 4 and 5 give a temperature reference of 100. All others, including -1 for no
  // selection, give 500.
  for (int index = -1; index < 8; ++index) {
    editor.CBTSPType.SetItemIndex(index);
    const CalibrationLaunch launch = CalibrationLaunchValues(editor);
    const bool hundred = index == 0 || index == 1 || index == 4 || index == 5;
    EXPECT_EQ(launch.temperature_reference, hundred ? 100 : 500) << index;
    // The pressure reference and the current range text stay the same for every sensor type.
    EXPECT_EQ(launch.pressure_reference, 10);
    EXPECT_EQ(launch.sensor_type, editor.CBTSPType.Text());
    EXPECT_EQ(launch.current_range, "4-20 mA");
  }
  editor.CBTSPType.SetItemIndex(5);
  EXPECT_EQ(CalibrationLaunchValues(editor).sensor_type, "Cu 100  (1.4260)");
}

TEST(CoefficientViewTest, RowsShowTheImage) {
  config::ConfigImage image{};
  // A zeroed image gives "0" and zero to fifteen decimals in every row.
  auto rows = CoefficientViewRows(image);
  for (const auto& row : rows) {
    EXPECT_EQ(row.integer, "0");
    EXPECT_EQ(row.value, "0.000000000000000");
  }
  // Bytes 812 to 815, read high byte first, give 0x00000100, which row G shows as 256.
  image[812] = 0x00;
  image[813] = 0x00;
  image[814] = 0x01;
  image[815] = 0x00;
  // Row 5, named T3, shows register 384 as a float.
  config::SetRegisterF32(image, 384, 1.5f);
  rows = CoefficientViewRows(image);
  EXPECT_EQ(rows[0].name, "G");
  EXPECT_EQ(rows[0].integer, "256");
  EXPECT_EQ(rows[5].name, "T3");
  EXPECT_EQ(rows[5].value, "1.500000000000000");
}

TEST_F(CalibrationTest, ASerialNumberReplyLongerThanFourBytesIsRefused) {
  // The serial-number read at 1131 answers with a byte count of 6 and six data bytes.
  override_ = [](const Bytes& q) -> std::optional<Answer> {
    if (!IsRequest(q, 3, 1131)) return std::nullopt;
    return zmk::test::Reply({q[0], 3, 6, 0, 0, 0, 1, 0xEE, 0xEE});
  };
  // WriteSerialNumber fails with a read-error message, asks for no input, hides the progress and
  // closes the port.
  EXPECT_EQ(ops.WriteSerialNumber({"sim:bench", 57600, 1}), Outcome::kFailed);
  EXPECT_EQ(host.Texts(), std::vector<std::string>{"Ошибка чтения данных из прибора."});
  EXPECT_TRUE(host.inputs.empty());
  EXPECT_FALSE(host.progress_visible);
  EXPECT_FALSE(ops.zmkComPort().IsOpen());
}

}  // namespace
}  // namespace vkp::ops::test

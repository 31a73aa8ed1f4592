// Each fault's effect on what goes on the line, and how long it stays armed.
#include <gtest/gtest.h>

#include "Meter.h"
#include "Options.h"
#include "Rtu.h"
#include "SimTestUtil.h"

namespace vkp::sim {
namespace {

using test::Hex;
using test::ToHex;

// A read of register 318 at address 1; the reply carries 0x007B, the value SetUp stores there.
constexpr const char* kRequest = "01 03 01 3E 00 01 E4 3A";
constexpr const char* kReply = "01 03 02 00 7B F8 67";

struct FaultCase {
  const char* name;
  Fault kind;
  uint32_t param;
  const char* bytes;
  uint32_t delay_ms;
  bool drop;
};

class FaultTest : public ::testing::TestWithParam<FaultCase> {
 protected:
  // Address and register value must match kRequest and kReply.
  void SetUp() override {
    meter_.SetAddress(1);
    ASSERT_TRUE(meter_.SetRegister(318, 0x007B));
  }
  Answer Ask() {
    const auto request = Hex(kRequest);
    return meter_.Handle(request.data(), request.size());
  }
  Meter meter_;
};

TEST_P(FaultTest, ChangesTheAnswerOnce) {
  const FaultCase& c = GetParam();
  // Armed for one request, the fault changes one answer, is used up after it, and the next answer
  // is normal.
  meter_.ArmFault(c.kind, 1, c.param);
  const Answer faulty = Ask();
  EXPECT_EQ(ToHex(faulty.bytes), ToHex(Hex(c.bytes)));
  EXPECT_EQ(faulty.delay_ms, c.delay_ms);
  EXPECT_EQ(faulty.drop_link, c.drop);
  EXPECT_EQ(meter_.FaultRemaining(c.kind), 0);

  const Answer next = Ask();
  EXPECT_EQ(ToHex(next.bytes), kReply);
  EXPECT_EQ(next.delay_ms, 0u);
  EXPECT_FALSE(next.drop_link);
}

// Partial with 0 keeps three of the seven bytes, half rounded down. Garbage with 6 puts six bytes
// ahead of the whole reply. Only the last two bytes change under the bad-CRC fault.
const FaultCase kFaults[] = {
    {"Silence", Fault::kSilence, 0, "", 0, false},
    {"PartialThreeBytes", Fault::kPartial, 3, "01 03 02", 0, false},
    {"PartialDefaultsToHalf", Fault::kPartial, 0, "01 03 02", 0, false},
    {"DamagedCrc", Fault::kBadCrc, 0, "01 03 02 00 7B 07 98", 0, false},
    {"Late", Fault::kLate, 700, kReply, 700, false},
    {"GarbageBefore", Fault::kGarbage, 6, "FF 00 AA 55 FF 00 01 03 02 00 7B F8 67", 0, false},
    {"DropLink", Fault::kDropLink, 0, "", 0, true},
};

// Each instance is named after its case.
INSTANTIATE_TEST_SUITE_P(Kinds, FaultTest, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FaultArming, CountsOnlyRequestsTheMeterAnswers) {
  Meter meter;
  meter.SetAddress(1);
  meter.ArmFault(Fault::kSilence, 2);
  const auto foreign = Hex("02 03 00 00 00 01 84 39");
  const auto own = Hex(kRequest);
  // A frame for address 2 gets no answer and leaves the fault's count at 2.
  meter.Handle(foreign.data(), foreign.size());
  EXPECT_EQ(meter.FaultRemaining(Fault::kSilence), 2);
  EXPECT_TRUE(meter.Handle(own.data(), own.size()).bytes.empty());
  EXPECT_TRUE(meter.Handle(own.data(), own.size()).bytes.empty());
  EXPECT_FALSE(meter.Handle(own.data(), own.size()).bytes.empty());
  // The function-3 counter counts the two silenced requests as well as the answered one.
  EXPECT_EQ(meter.GetCounters().fn3, 3u);
}

TEST(FaultArming, EveryRequestUntilClearedAndFaultsCombine) {
  Meter meter;
  meter.SetAddress(1);
  ASSERT_TRUE(meter.SetRegister(318, 0x007B));
  // With kEveryRequest the count never runs down, and a delay and a bad CRC act on the same
  // answer.
  meter.ArmFault(Fault::kLate, kEveryRequest, 50);
  meter.ArmFault(Fault::kBadCrc, kEveryRequest);
  const auto request = Hex(kRequest);
  for (int i = 0; i < 3; ++i) {
    const Answer a = meter.Handle(request.data(), request.size());
    EXPECT_EQ(a.delay_ms, 50u);
    EXPECT_EQ(ToHex(a.bytes), "01 03 02 00 7B 07 98");
  }
  EXPECT_EQ(meter.FaultRemaining(Fault::kLate), kEveryRequest);
  // ClearFault removes one fault and leaves the delay; ClearFaults removes all.
  meter.ClearFault(Fault::kBadCrc);
  EXPECT_EQ(ToHex(meter.Handle(request.data(), request.size()).bytes), kReply);
  meter.ClearFaults();
  EXPECT_EQ(meter.Handle(request.data(), request.size()).delay_ms, 0u);
}

// fewer is how many registers the fault takes from a read answer.
struct ShortCase {
  const char* what;
  uint32_t fewer;
  std::vector<uint8_t> request;  // without its CRC
  std::vector<uint8_t> reply;    // without its CRC
};

TEST(ShortFault, ReadAnswersCarryFewerRegistersWithAMatchingCrc) {
  Meter meter;
  meter.SetAddress(1);
  ASSERT_TRUE(meter.WriteRegisters(10, {0x1111, 0x2222, 0x3333}));
  // Three registers give a byte count of 6; one fewer gives 4 and two fewer give 2. Asking for
  // more than three leaves no registers, with a byte count of 0. Write answers and exception
  // answers keep their length.
  const ShortCase cases[] = {
      {"one fewer of three", 1, {1, 3, 0, 10, 0, 3}, {1, 3, 4, 0x11, 0x11, 0x22, 0x22}},
      {"two fewer of three", 2, {1, 3, 0, 10, 0, 3}, {1, 3, 2, 0x11, 0x11}},
      {"more fewer than asked", 5, {1, 3, 0, 10, 0, 3}, {1, 3, 0}},
      {"a write answer stays whole", 1, {1, 16, 0, 10, 0, 1, 2, 0x11, 0x11}, {1, 16, 0, 10, 0, 1}},
      {"an exception stays whole", 1, {1, 3, 0x07, 0xD0, 0, 1}, {1, 0x83, 2}},
  };
  for (const ShortCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case arms a fresh fault for one request and checks that it is used up.
    meter.ArmFault(Fault::kShort, 1, c.fewer);
    std::vector<uint8_t> request = c.request;
    rtu::AppendCrc(request);
    std::vector<uint8_t> expected = c.reply;
    rtu::AppendCrc(expected);
    const Answer a = meter.Handle(request.data(), request.size());
    EXPECT_EQ(ToHex(a.bytes), ToHex(expected));
    EXPECT_EQ(meter.FaultRemaining(Fault::kShort), 0);
  }
}

TEST(ShortFault, IsAnOptionWithARegisterCount) {
  FaultOption f;
  std::string error;
  // In "short=2:5" the number after the equals sign is the register count and the number after the
  // colon is the fault count.
  ASSERT_TRUE(ParseFault("short=2:5", f, error)) << error;
  EXPECT_EQ(f.kind, Fault::kShort);
  EXPECT_EQ(f.param, 2u);
  EXPECT_EQ(f.count, 5);
  // The short fault needs a register count.
  EXPECT_FALSE(ParseFault("short", f, error));
}

}  // namespace
}  // namespace vkp::sim

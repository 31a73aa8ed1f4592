// Calibration sets, single values, device number and software version on the wire.
#include <cmath>
#include <deque>
#include <functional>
#include <limits>

#include "LinkFixture.h"
#include "zmkDlx1204.h"

namespace zmk::test {
namespace {

class Meter : public LinkFixture<TzmkDlx1204> {
 protected:
  void SetUp() override {
    LinkFixture::SetUp();
    link.SetResponder(std::ref(device));
  }
  // Stores hex bytes as big-endian 16-bit registers from reg on. "00 80 12 34" gives reg = 0x0080
  // and reg + 1 = 0x1234. A trailing odd byte is ignored.
  void Put(uint16_t reg, const char* hex) {
    const Bytes b = Hex(hex);
    for (std::size_t i = 0; i + 1 < b.size(); i += 2)
      device.regs[static_cast<uint16_t>(reg + i / 2)] = static_cast<uint16_t>(b[i] << 8 | b[i + 1]);
  }
  RegisterDevice device;
};

struct WriteCase {
  const char* what;
  bool obr;
  uint8_t channel;
  uint8_t index;
  float value;
  const char* frame;  // without CRC; empty when nothing may be sent
};

// Index 0 goes out as one 16-bit register, truncated toward zero and saturated to the int16 range
// (-1.7 gives FF FF, 40000 gives 7F FF). Other indices go out as a 32-bit float in two registers.
// Channels outside 1-2, index 10 and a NaN for the integer register are rejected.
TEST_F(Meter, CalibrationWrites) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const WriteCase cases[] = {
      {"K 0 truncates -1.7", false, 1, 0, -1.7f, "01 10 01 72 00 01 02 FF FF"},
      {"K 0 truncates 3.9", false, 2, 0, 3.9f, "01 10 01 72 00 01 02 00 03"},
      {"K 0 saturates high", false, 1, 0, 40000.0f, "01 10 01 72 00 01 02 7F FF"},
      {"K 0 saturates low", false, 1, 0, -1e9f, "01 10 01 72 00 01 02 80 00"},
      {"K 1", false, 1, 1, 1.0f, "01 10 01 73 00 02 04 3F 80 00 00"},
      {"K 9 channel 2", false, 2, 9, 0.5f, "01 10 01 52 00 02 04 3F 00 00 00"},
      {"Obr 0", true, 1, 0, -1.7f, "01 10 01 72 00 01 02 FF FF"},
      {"Obr 2", true, 1, 2, 0.001f, "01 10 01 70 00 02 04 3A 83 12 6F"},
      {"Obr 9 channel 2", true, 2, 9, -2.0f, "01 10 01 62 00 02 04 C0 00 00 00"},
      {"channel 0", false, 0, 1, 1.0f, ""},
      {"channel 3", true, 3, 1, 1.0f, ""},
      {"index 10", false, 1, 10, 1.0f, ""},
      {"NaN into the integer register", false, 1, 0, nan, ""},
  };
  for (uint16_t r = 330; r < 380; ++r)
    device.regs[r] = 0;
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Comparing the request count before and after proves that rejected calls send nothing and
    // accepted ones send exactly one request.
    const std::size_t before = Sent();
    const bool ok = c.obr ? master.ClbWriteObr(c.channel, c.index, c.value)
                          : master.ClbWriteK(c.channel, c.index, c.value);
    if (*c.frame == '\0') {
      EXPECT_FALSE(ok);
      EXPECT_EQ(Sent(), before);
      continue;
    }
    EXPECT_TRUE(ok);
    ASSERT_EQ(Sent(), before + 1);
    EXPECT_EQ(link.Requests().back(), WithCrc(Hex(c.frame)));
  }
}

TEST_F(Meter, CalibrationRegistersByIndex) {
  // Indices 0 and 1 share registers 370 and 371 in both tables. From index 2 on, K steps down by 2
  // from 352 and Obr from 368. Both channels ask for the same registers here.
  const uint16_t k[] = {370, 371, 352, 350, 348, 346, 344, 342, 340, 338};
  const uint16_t obr[] = {370, 371, 368, 366, 364, 362, 360, 358, 356, 354};
  for (uint16_t r = 330; r < 380; ++r)
    device.regs[r] = 0;
  for (uint8_t i = 0; i <= 9; ++i) {
    SCOPED_TRACE(static_cast<int>(i));
    for (uint8_t channel : {1, 2}) {
      float v = -1;
      ASSERT_TRUE(master.ClbReadK(channel, i, v));
      EXPECT_EQ(link.Requests().back(), WithCrc({1, 3, uint8_t(k[i] >> 8), uint8_t(k[i]), 0, 2}));
      ASSERT_TRUE(master.ClbReadObr(channel, i, v));
      EXPECT_EQ(link.Requests().back(),
                WithCrc({1, 3, uint8_t(obr[i] >> 8), uint8_t(obr[i]), 0, 2}));
    }
  }
}

struct ReadCase {
  const char* what;
  bool obr;
  uint8_t index;
  const char* regs;  // contents of the two registers read
  float expected;
};

TEST_F(Meter, CalibrationReads) {
  const ReadCase cases[] = {
      {"K 0 is the signed first register", false, 0, "00 80 12 34", 128.0f},
      {"K 0 negative", false, 0, "FF 80 00 00", -128.0f},
      {"Obr 0 is the signed low byte", true, 0, "00 80 00 00", -128.0f},
      {"Obr 0 positive", true, 0, "FF 7F 00 00", 127.0f},
      {"K 1 single", false, 1, "34 20 00 00", std::ldexp(5.0f, -25)},
      {"K 2 single", false, 2, "3A 83 12 6F", 0.001f},
      {"Obr 9 single", true, 9, "C0 00 00 00", -2.0f},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Takes the register for the index from the class's own K or Obr table and reads through
    // channel 2.
    Put((c.obr ? TzmkDlx1204::kObrRegisters : TzmkDlx1204::kKRegisters)[c.index], c.regs);
    float v = 99.0f;
    const bool ok = c.obr ? master.ClbReadObr(2, c.index, v) : master.ClbReadK(2, c.index, v);
    EXPECT_TRUE(ok);
    EXPECT_EQ(v, c.expected);
  }
}

TEST_F(Meter, CalibrationReadFailures) {
  // Invalid arguments fail before anything is sent and leave v untouched. A failed exchange
  // instead sets v to 0 and LastError to kErrPortRead.
  float v = 99.0f;
  EXPECT_FALSE(master.ClbReadK(1, 10, v));
  EXPECT_FALSE(master.ClbReadObr(0, 1, v));
  EXPECT_FALSE(master.ClbReadK(3, 1, v));
  EXPECT_EQ(v, 99.0f);
  EXPECT_EQ(Sent(), 0u);
  link.SetResponder(nullptr);  // silent meter
  EXPECT_FALSE(master.ClbReadK(1, 2, v));
  EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(master.LastError(), kErrPortRead);
}

// These readers return the value itself. They return 0 for a channel outside 1-2 without sending
// anything, and 0 on a silent link with kErrPortRead.
TEST_F(Meter, SingleValues) {
  Put(0, "41 48 00 00");
  Put(107, "FF FF FF FE");
  Put(299, "40 50 00 00");
  using Read = std::function<float(TzmkDlx1204&, uint8_t)>;
  const struct {
    const char* what;
    Read read;
    uint16_t reg;
    float expected;
  } cases[] = {
      {"G", [](TzmkDlx1204& m, uint8_t ch) { return m.ClbReadG(ch); }, 0, 12.5f},
      {"SFR", [](TzmkDlx1204& m, uint8_t ch) { return m.ClbReadSFR(ch); }, 107, -2.0f},
      {"Gmax", [](TzmkDlx1204& m, uint8_t ch) { return m.ClbReadGmax(ch); }, 299, 3.25f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (uint8_t channel : {1, 2}) {
      EXPECT_EQ(c.read(master, channel), c.expected);
      EXPECT_EQ(link.Requests().back(), WithCrc({1, 3, uint8_t(c.reg >> 8), uint8_t(c.reg), 0, 2}));
    }
    const std::size_t before = Sent();
    EXPECT_EQ(c.read(master, 0), 0.0f);
    EXPECT_EQ(c.read(master, 3), 0.0f);
    EXPECT_EQ(Sent(), before);
  }
  link.SetResponder(nullptr);
  EXPECT_EQ(master.ClbReadG(1), 0.0f);
  EXPECT_EQ(master.LastError(), kErrPortRead);
}

// The number is two registers read as an unsigned 32-bit value, high register first, in decimal:
// FF FF FF FF gives 4294967295. The version prints the high and low bytes each with at least two
// digits around a '.': 0x0C22 gives "12.34". "old" shows the text is replaced.
TEST_F(Meter, DeviceNumberAndSoftwareVersion) {
  const struct {
    const char* number_regs;
    const char* number;
  } numbers[] = {{"00 01 E2 40", "123456"}, {"FF FF FF FF", "4294967295"}, {"00 00 00 00", "0"}};
  for (const auto& c : numbers) {
    Put(315, c.number_regs);
    std::string text = "old";
    master.GetDeviceNumber(text);
    EXPECT_EQ(text, c.number);
  }
  const struct {
    const char* reg;
    const char* text;
  } versions[] = {{"01 05", "01.05"}, {"0C 22", "12.34"}, {"00 00", "00.00"}, {"FF 09", "255.09"}};
  for (const auto& c : versions) {
    Put(318, c.reg);
    std::string text = "old";
    master.GetSoftVer(text);
    EXPECT_EQ(text, c.text);
  }
  // The first request reads two registers from 315 (0x013B), and the last reads one from 318
  // (0x013E), both with their CRC.
  EXPECT_EQ(link.Requests()[0], Hex("01 03 01 3B 00 02 B4 3A"));
  EXPECT_EQ(link.Requests().back(), Hex("01 03 01 3E 00 01 E4 3A"));
}

// On a silent meter both texts are cleared rather than left as they were.
TEST_F(Meter, SilentMeterGivesEmptyTexts) {
  link.SetResponder(nullptr);
  std::string text = "old";
  master.GetSoftVer(text);
  EXPECT_EQ(text, "");
  EXPECT_EQ(master.LastError(), kErrPortRead);
  text = "old";
  master.GetDeviceNumber(text);
  EXPECT_EQ(text, "");
  EXPECT_EQ(master.LastError(), kErrPortRead);
}

TEST_F(Meter, ResetKWritesTheDefaults) {
  // Filling the registers with 0x5555 shows the writes do not depend on the meter's current
  // contents.
  for (uint16_t r = 330; r < 380; ++r)
    device.regs[r] = 0x5555;
  master.ResetK();
  // There are 18 writes: K indices 0-9, then Obr indices 2-9. Obr 0 and 1 are not written
  // separately, since they share registers 370 and 371 with K.
  const char* expected[] = {
      "01 10 01 72 00 01 02 00 00",       "01 10 01 73 00 02 04 34 20 00 00",
      "01 10 01 60 00 02 04 3A 83 12 6F", "01 10 01 5E 00 02 04 3B 23 D7 0A",
      "01 10 01 5C 00 02 04 3B A3 D7 0A", "01 10 01 5A 00 02 04 3C 23 D7 0A",
      "01 10 01 58 00 02 04 3C A3 D7 0A", "01 10 01 56 00 02 04 3D 23 D7 0A",
      "01 10 01 54 00 02 04 3D CC CC CD", "01 10 01 52 00 02 04 3F 00 00 00",
      "01 10 01 70 00 02 04 3A 83 12 6F", "01 10 01 6E 00 02 04 3B 23 D7 0A",
      "01 10 01 6C 00 02 04 3B A3 D7 0A", "01 10 01 6A 00 02 04 3C 23 D7 0A",
      "01 10 01 68 00 02 04 3C A3 D7 0A", "01 10 01 66 00 02 04 3D 23 D7 0A",
      "01 10 01 64 00 02 04 3D CC CC CD", "01 10 01 62 00 02 04 3F 00 00 00",
  };
  ASSERT_EQ(Sent(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(link.Requests()[i], WithCrc(Hex(expected[i])));
  }
  EXPECT_EQ(master.LastError(), kErrOk);
}

// With one repeat there are no retries. In the first run the last of the 18 writes goes
// unanswered, so LastError is kErrPortRead even though 17 succeeded. In the second run only the
// first fails, and the result is kErrOk. Every write is sent either way, so the sequence is not
// stopped by a failure, and the error reflects only the last write.
TEST_F(Meter, ResetKLeavesTheLastWritesOutcome) {
  master.SetRepeatCount(1);
  std::deque<bool> echo;  // per request: answer with the echo of its start and count, or not
  // Per request the device answers with the first six bytes of the request or stays silent, as the
  // front of the queue says. An empty queue means silence.
  link.SetResponder([&echo](const Bytes& q) {
    const bool answer = !echo.empty() && echo.front();
    if (!echo.empty()) echo.pop_front();
    return answer ? Reply(Bytes(q.begin(), q.begin() + 6)) : Silence();
  });
  echo.assign(17, true);
  master.ResetK();
  EXPECT_EQ(Sent(), 18u);
  EXPECT_EQ(master.LastError(), kErrPortRead);
  echo.assign(1, false);
  echo.insert(echo.end(), 17, true);
  master.ResetK();
  EXPECT_EQ(Sent(), 36u);
  EXPECT_EQ(master.LastError(), kErrOk);
}

}  // namespace
}  // namespace zmk::test

// Request frames byte for byte, property setter rules, the frame observer.
#include <functional>

#include "LinkFixture.h"
#include "zmkModBusProtocol.h"

namespace zmk::test {
namespace {

using Master = LinkFixture<TzmkModBusProtocol>;

// One request: the address to set, the call that makes it, and the expected frame in hex.
struct FrameCase {
  const char* what;
  uint8_t addr;
  std::function<void(TzmkModBusProtocol&)> request;
  const char* frame;
};

// No reply is scripted, so every call is silent. One attempt with a 10 ms timeout keeps each case
// short, and each must write exactly one frame.
TEST_F(Master, RequestFramesAreByteExact) {
  const FrameCase cases[] = {
      {"read 0 x1", 1,
       [](TzmkModBusProtocol& m) {
         uint8_t d[2];
         m.ReadRegisters(0, 1, d, sizeof d);
       },
       "01 03 00 00 00 01 84 0A"},
      {"read 378 x96", 127,
       [](TzmkModBusProtocol& m) {
         uint8_t d[192];
         m.ReadRegisters(378, 96, d, sizeof d);
       },
       "7F 03 01 7A 00 60 6F D9"},
      {"identifier", 1,
       [](TzmkModBusProtocol& m) {
         std::string id;
         m.GetDevID(id);
       },
       "01 11 C0 2C"},
      {"identifier at 0", 0,
       [](TzmkModBusProtocol& m) {
         std::string id;
         m.GetDevID(id);
       },
       "00 11 C1 BC"},
      {"write 1 x2", 1,
       [](TzmkModBusProtocol& m) {
         // Two registers use only the first four bytes; the trailing EE EE must not reach the
         // frame.
         const uint8_t s[] = {0x00, 0x0A, 0x01, 0x02, 0xEE, 0xEE};
         m.WriteRegisters(1, 2, s);
       },
       "01 10 00 01 00 02 04 00 0A 01 02 92 30"},
      {"write 1 x2 at 17", 17,
       [](TzmkModBusProtocol& m) {
         const uint8_t s[] = {0x00, 0x0A, 0x01, 0x02};
         m.WriteRegisters(1, 2, s);
       },
       "11 10 00 01 00 02 04 00 0A 01 02 C6 F0"},
      {"write 370 x1", 0,
       [](TzmkModBusProtocol& m) {
         // 370 is 0x0172.
         const uint8_t s[] = {0xFF, 0xFF};
         m.WriteRegisters(370, 1, s);
       },
       "00 10 01 72 00 01 02 FF FF B0 62"},
  };
  master.SetRepeatCount(1);
  master.SetPacketTimeout(10);
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t before = Sent();
    master.SetNetAddr(c.addr);
    c.request(master);
    ASSERT_EQ(Sent(), before + 1);
    EXPECT_EQ(link.Requests().back(), Hex(c.frame));
  }
}

// 123 registers make 7 header bytes, 246 data bytes and 2 CRC bytes, 255 in all. Byte 6 carries
// the 246.
TEST_F(Master, LongestWriteFitsOneFrame) {
  uint8_t source[2 * 123];
  for (std::size_t i = 0; i < sizeof source; ++i)
    source[i] = static_cast<uint8_t>(i);
  // The echo of start 5 and count 123 lets the write succeed on the first attempt.
  link.Push(Reply({1, 16, 0, 5, 0, 123}));
  EXPECT_TRUE(master.WriteRegisters(5, 123, source));
  ASSERT_EQ(Sent(), 1u);
  const Bytes& frame = link.Requests()[0];
  ASSERT_EQ(frame.size(), 255u);
  EXPECT_EQ(frame[6], 246);
  EXPECT_EQ(Bytes(frame.begin() + 7, frame.end() - 2), Bytes(source, source + sizeof source));
  EXPECT_EQ(frame, WithCrc(Bytes(frame.begin(), frame.end() - 2)));
}

struct SetterCase {
  const char* what;
  std::function<void(TzmkModBusProtocol&, uint32_t)> set;
  std::function<uint32_t(const TzmkModBusProtocol&)> get;
  uint32_t input;
  uint32_t expected;
};

// Each case uses a new master, so a value that is ignored shows up as the default. The expected
// values are: packet timeout rounded down to tens, with 5 and 10000 falling back to 300; byte
// timeout rounded down, with 9 and 3000 giving 40; repeat count kept for 1–24 and 3 otherwise;
// addresses above 127 giving 0; device types above 11 giving 0.
TEST(MasterProperties, SettersClampOrIgnore) {
  auto packet = [](TzmkModBusProtocol& m, uint32_t v) { m.SetPacketTimeout(v); };
  auto get_packet = [](const TzmkModBusProtocol& m) { return m.PacketTimeout(); };
  auto byte = [](TzmkModBusProtocol& m, uint32_t v) { m.SetByteTimeout(v); };
  auto get_byte = [](const TzmkModBusProtocol& m) { return m.ByteTimeout(); };
  auto repeat = [](TzmkModBusProtocol& m, uint32_t v) {
    m.SetRepeatCount(static_cast<uint8_t>(v));
  };
  auto get_repeat = [](const TzmkModBusProtocol& m) { return uint32_t{m.RepeatCount()}; };
  auto addr = [](TzmkModBusProtocol& m, uint32_t v) { m.SetNetAddr(static_cast<uint8_t>(v)); };
  auto get_addr = [](const TzmkModBusProtocol& m) { return uint32_t{m.NetAddr()}; };
  auto type = [](TzmkModBusProtocol& m, uint32_t v) { m.SetDeviceType(v); };
  auto get_type = [](const TzmkModBusProtocol& m) { return m.DeviceType(); };
  const SetterCase cases[] = {
      {"PacketTimeout 605", packet, get_packet, 605, 600},
      {"PacketTimeout 9999", packet, get_packet, 9999, 9990},
      {"PacketTimeout 5", packet, get_packet, 5, 300},
      {"PacketTimeout 10000", packet, get_packet, 10000, 300},
      {"PacketTimeout 19", packet, get_packet, 19, 10},
      {"ByteTimeout 2999", byte, get_byte, 2999, 2990},
      {"ByteTimeout 3000", byte, get_byte, 3000, 40},
      {"ByteTimeout 9", byte, get_byte, 9, 40},
      {"ByteTimeout 80", byte, get_byte, 80, 80},
      {"RepeatCount 0", repeat, get_repeat, 0, 3},
      {"RepeatCount 25", repeat, get_repeat, 25, 3},
      {"RepeatCount 24", repeat, get_repeat, 24, 24},
      {"RepeatCount 1", repeat, get_repeat, 1, 1},
      {"NetAddr 128", addr, get_addr, 128, 0},
      {"NetAddr 200", addr, get_addr, 200, 0},
      {"NetAddr 127", addr, get_addr, 127, 127},
      {"DeviceType 12", type, get_type, 12, 0},
      {"DeviceType max", type, get_type, 0xFFFFFFFF, 0},
      {"DeviceType 11", type, get_type, 11, 11},
  };
  for (const SetterCase& c : cases) {
    SCOPED_TRACE(c.what);
    TzmkModBusProtocol m;
    c.set(m, c.input);
    EXPECT_EQ(c.get(m), c.expected);
  }
}

TEST(MasterProperties, DefaultsAndPortReference) {
  TzmkModBusProtocol m;
  EXPECT_FALSE(m.AutoOpenPort());
  EXPECT_FALSE(m.EWrite());
  EXPECT_EQ(m.RepeatCount(), 3);
  EXPECT_EQ(m.PacketTimeout(), 300u);
  EXPECT_EQ(m.ByteTimeout(), 40u);
  EXPECT_EQ(m.NetAddr(), 0);
  EXPECT_EQ(m.LastError(), 0u);
  EXPECT_EQ(m.ComPort(), nullptr);
  TzmkComPort a;
  TzmkComPort b;
  m.SetComPort(&a);
  // nullptr is ignored, so the earlier port stays attached.
  m.SetComPort(nullptr);
  EXPECT_EQ(m.ComPort(), &a);
  m.SetComPort(&b);
  EXPECT_EQ(m.ComPort(), &b);
}

// The first attempt gets only three bytes, which is incomplete, so the master retries. The
// observer must report both requests and both replies in order, marking whether each was sent or
// received.
TEST_F(Master, ObserverSeesRequestsAndReplies) {
  std::vector<std::pair<bool, Bytes>> seen;
  master.SetFrameObserver([&](bool sent, const uint8_t* data, std::size_t size) {
    seen.emplace_back(sent, Bytes(data, data + size));
  });
  link.Push({Raw(Hex("01 03 02")), Reply({1, 3, 2, 0x12, 0x34})});
  uint8_t d[2];
  ASSERT_TRUE(master.ReadRegisters(0, 1, d, sizeof d));
  const Bytes request = Hex("01 03 00 00 00 01 84 0A");
  const std::vector<std::pair<bool, Bytes>> expected = {
      {true, request},
      {false, Hex("01 03 02")},
      {true, request},
      {false, WithCrc({1, 3, 2, 0x12, 0x34})},
  };
  EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace zmk::test

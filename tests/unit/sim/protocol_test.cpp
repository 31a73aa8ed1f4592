// Requests and replies of the simulated meter, byte for byte (CRCs worked out independently).
#include <gtest/gtest.h>

#include "Meter.h"
#include "SimTestUtil.h"

namespace vkp::sim {
namespace {

using test::Hex;
using test::ToHex;

// One request with the exact reply it must draw; the name becomes the test name suffix.
struct Exchange {
  const char* name;
  const char* request;
  const char* reply;  // "" when the meter stays silent
};

class ProtocolTest : public ::testing::TestWithParam<Exchange> {
 protected:
  // Address 1 is set so both address 0 and the meter's own address answer, and register 318 is the
  // one ReadOwnAddress reads back.
  void SetUp() override {
    meter_.SetAddress(1);
    ASSERT_TRUE(meter_.WriteRegisters(460, {0x1234, 0x5678}));
    ASSERT_TRUE(meter_.SetRegister(318, 0x007B));
  }
  // Handle is called with a whole frame, so these tests skip the framer.
  std::string Ask(const std::vector<uint8_t>& request) {
    return ToHex(meter_.Handle(request.data(), request.size()).bytes);
  }
  Meter meter_;
};

TEST_P(ProtocolTest, AnswersByteForByte) {
  const Exchange& e = GetParam();
  // Passing the expected reply through Hex and ToHex normalises its spacing, and an empty expected
  // reply stands for silence.
  EXPECT_EQ(Ask(Hex(e.request)), ToHex(Hex(e.reply)));
}

// Exception replies use the Modbus form: the function with its high bit set, then code 02 for
// registers outside the meter, 03 for a bad count, and 01 for an unknown function.
const Exchange kExchanges[] = {
    {"ReadOwnAddress", "01 03 01 3E 00 01 E4 3A", "01 03 02 00 7B F8 67"},
    {"ReadAddressZero", "00 03 01 CC 00 02 04 19", "00 03 04 12 34 56 78 91 C7"},
    {"WriteSerialNumber", "00 10 04 6B 00 02 04 00 12 D6 87 3C 0F", "00 10 04 6B 00 02 30 F5"},
    {"Identifier", "00 11 C1 BC", "00 11 10 0F 56 4B 50 2D 5A 52 4E 20 76 31 2E 32 33 0D 0A 74 4C"},
    {"IdentifierOwnAddress", "01 11 C0 2C",
     "01 11 10 0F 56 4B 50 2D 5A 52 4E 20 76 31 2E 32 33 0D 0A 49 B0"},
    {"ReadPastConfigArea", "00 03 01 E0 00 01 85 D1", "00 83 02 91 31"},
    {"ReadAcrossConfigEnd", "00 03 01 DF 00 02 F5 DC", "00 83 02 91 31"},
    {"WriteBetweenSignatureAndSerial", "00 10 04 68 00 01 02 00 00 E6 E8", "00 90 02 9C 01"},
    {"ReadZeroRegisters", "00 03 00 00 00 00 44 1B", "00 83 03 50 F1"},
    {"ReadTooMany", "00 03 00 00 00 80 45 BB", "00 83 03 50 F1"},
    {"WriteByteCountMismatch", "00 10 00 00 00 02 02 00 01 6A 44", "00 90 03 5D C1"},
    {"UnknownFunction", "00 06 00 00 00 01 49 DB", "00 86 01 D2 60"},
    {"BadCrcIgnored", "01 03 00 00 00 01 84 0B", ""},
    {"OtherAddressIgnored", "02 03 00 00 00 01 84 39", ""},
};

// Test names come from Exchange.name, so each name must be unique and usable as an identifier.
INSTANTIATE_TEST_SUITE_P(Frames, ProtocolTest, ::testing::ValuesIn(kExchanges),
                         [](const auto& info) { return std::string(info.param.name); });

// Eight registers from 1120 read back exactly as written.
TEST(ProtocolRegisters, SignatureRecordAndSerialNumberReadBackAsWritten) {
  Meter meter;
  const auto write =
      Hex("00 10 04 60 00 08 10 41 42 43 44 45 46 47 48 00 00 26 03 01 09 05 07 EB F6");
  EXPECT_EQ(ToHex(meter.Handle(write.data(), write.size()).bytes), "00 10 04 60 00 08 C1 30");
  const auto read = Hex("00 03 04 60 00 08 44 F3");
  EXPECT_EQ(ToHex(meter.Handle(read.data(), read.size()).bytes),
            "00 03 10 41 42 43 44 45 46 47 48 00 00 26 03 01 09 05 07 2A 2E");

  // 1234567 is 0x0012D687, which goes out high word first as 00 12 D6 87.
  ASSERT_TRUE(meter.SetInt32(1131, 1234567));
  const auto serial = Hex("00 03 04 6B 00 02 B5 36");
  EXPECT_EQ(ToHex(meter.Handle(serial.data(), serial.size()).bytes), "00 03 04 00 12 D6 87 54 F4");
}

TEST(ProtocolRegisters, WritesLandInTheRegistersAndNowhereElse) {
  Meter meter;
  // Registers 460 to 479 are recorded to prove the write at 1131 touches nothing else.
  const auto before = meter.ReadRegisters(460, 20);
  const auto write = Hex("00 10 04 6B 00 02 04 00 12 D6 87 3C 0F");
  meter.Handle(write.data(), write.size());
  EXPECT_EQ(meter.Int32(1131), 1234567);
  EXPECT_EQ(meter.ReadRegisters(460, 20), before);
  // Register 1128 lies in the gap that WriteBetweenSignatureAndSerial is refused in, and 480 is
  // past the area ReadPastConfigArea rejects.
  EXPECT_FALSE(meter.Register(1128).has_value());
  EXPECT_FALSE(meter.SetRegister(480, 1));
}

TEST(ProtocolRegisters, CountsRequestsPerFunctionAndWhatItIgnores) {
  Meter meter;
  meter.SetAddress(1);
  // Of the six frames, the last two are ignored: one for another address and one with a bad CRC.
  for (const char* frame :
       {"00 03 01 CC 00 02 04 19", "01 03 01 3E 00 01 E4 3A", "00 11 C1 BC",
        "00 03 01 E0 00 01 85 D1", "02 03 00 00 00 01 84 39", "01 03 00 00 00 01 84 0B"}) {
    const auto bytes = Hex(frame);
    meter.Handle(bytes.data(), bytes.size());
  }
  const Counters c = meter.GetCounters();
  // The read past the area counts both as a function 3 request and as an exception, and Requests()
  // leaves out the two ignored frames.
  EXPECT_EQ(c.fn3, 3u);
  EXPECT_EQ(c.fn16, 0u);
  EXPECT_EQ(c.fn17, 1u);
  EXPECT_EQ(c.Requests(), 4u);
  EXPECT_EQ(c.exceptions, 1u);
  EXPECT_EQ(c.other_address, 1u);
  EXPECT_EQ(c.bad_crc, 1u);
  meter.ResetCounters();
  EXPECT_EQ(meter.GetCounters().Requests(), 0u);
}

TEST(ProtocolRegisters, IdentifierTravelsAsWindows1251) {
  Meter meter;
  meter.SetIdentifier("ВКП");
  const auto request = Hex("00 11 C1 BC");
  const auto reply = meter.Handle(request.data(), request.size()).bytes;
  ASSERT_EQ(reply.size(), 9u);
  // The slice skips the first three bytes of the reply and its CRC, leaving a length byte of 3
  // followed by the Windows-1251 bytes of the three letters.
  EXPECT_EQ(ToHex({reply.begin() + 3, reply.end() - 2}), "03 C2 CA CF");
  EXPECT_EQ(meter.Identifier(), "ВКП");
}

}  // namespace
}  // namespace vkp::sim

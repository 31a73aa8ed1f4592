// Function 17: the identifier text, the port opening rules.
#include "LinkFixture.h"
#include "zmkModBusProtocol.h"

namespace zmk::test {
namespace {

using Identifier = LinkFixture<TzmkModBusProtocol>;

// One identifier reply: its text bytes and the string GetDevID is expected to produce.
struct TextCase {
  const char* what;
  Bytes text;
  std::string expected;
};

// Every reply is answered on the first attempt, so each case adds exactly one request; starting
// from "old" shows that the result replaces the string, down to empty.
TEST_F(Identifier, TextIsFilteredAndDecoded) {
  const TextCase cases[] = {
      {"CR LF dropped", {'D', 'L', 'X', '-', '1', '2', '.', '0', '4', 13, 10}, "DLX-12.04"},
      {"spaces kept", {'V', 'K', 'P', ' ', '1'}, "VKP 1"},
      {"codes 21 and 31 kept, 0 and 20 dropped",
       {0, 'A', 20, 21, 31, 'B'},
       "A\x15\x1F"
       "B"},
      {"Windows-1251 letters", {0xC2, 0xCA, 0xCF, '-', 0xE7, 0xF0, 0xED, 0xA8}, "ВКП-зрнЁ"},
      {"empty text", {}, ""},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Address 1, function 17, 0xFF, then the text length and the text; Reply appends the CRC.
    Bytes reply = {1, 17, 0xFF, static_cast<uint8_t>(c.text.size())};
    reply.insert(reply.end(), c.text.begin(), c.text.end());
    link.Push(Reply(reply));
    std::string id = "old";
    master.GetDevID(id);
    EXPECT_EQ(master.LastError(), kErrOk);
    EXPECT_EQ(id, c.expected);
  }
  EXPECT_EQ(Sent(), std::size(cases));
}

// The first call meets an empty script, so three silent attempts give kErrPortRead. Then three
// damaged replies give kErrCrc. Both failures empty the string, and 3 + 3 requests are sent.
TEST_F(Identifier, FailedTransactionEmptiesTheText) {
  const Bytes reply = WithCrc({1, 17, 0, 3, 'A', 'B', 'C'});
  Bytes damaged = reply;
  // Flipping the high CRC byte leaves the frame complete but makes its checksum wrong.
  damaged.back() ^= 0xFF;
  std::string id = "old";
  master.GetDevID(id);
  EXPECT_EQ(master.LastError(), kErrPortRead);
  EXPECT_EQ(id, "");
  id = "old";
  link.Push({Raw(damaged), Raw(damaged), Raw(damaged)});
  master.GetDevID(id);
  EXPECT_EQ(master.LastError(), kErrCrc);
  EXPECT_EQ(id, "");
  EXPECT_EQ(Sent(), 6u);
}

// The device leaves on the first request: there are no retries, and the string keeps its old
// value.
TEST_F(Identifier, GonePortKeepsTheText) {
  link.Push(GoneOnRequest());
  std::string id = "old";
  master.GetDevID(id);
  EXPECT_EQ(master.LastError(), kErrPortUnavailable);
  EXPECT_EQ(id, "old");
  EXPECT_EQ(Sent(), 1u);
}

// With auto-open off, the master sends nothing, reports the port unavailable, and leaves both the
// port and the string as they were.
TEST_F(Identifier, ClosedPortWithoutAutoOpenSendsNothing) {
  port.Close();
  std::string id = "old";
  master.GetDevID(id);
  EXPECT_EQ(master.LastError(), kErrPortUnavailable);
  EXPECT_EQ(id, "old");
  EXPECT_EQ(Sent(), 0u);
  EXPECT_FALSE(port.IsOpen());
}

TEST_F(Identifier, AutoOpenOpensAndLeavesOpen) {
  port.Close();
  master.SetAutoOpenPort(true);
  link.Push(Reply({1, 17, 0, 3, 'V', 'K', 'P'}));
  // The open count is taken relative to this point, because SetUp has already opened the port
  // once.
  const int opens = link.Opens();
  std::string id;
  master.GetDevID(id);
  EXPECT_EQ(link.Opens(), opens + 1);
  EXPECT_TRUE(port.IsOpen());
  EXPECT_EQ(master.LastError(), kErrOk);
  EXPECT_EQ(id, "VKP");
  EXPECT_EQ(Sent(), 1u);
}

TEST_F(Identifier, AutoOpenThatFailsGivesCode6) {
  port.Close();
  master.SetAutoOpenPort(true);
  // The factory now returns nullptr, so the master's open attempt fails before any request.
  link.FailOpen(true);
  std::string id = "old";
  master.GetDevID(id);
  EXPECT_EQ(master.LastError(), kErrPortUnavailable);
  EXPECT_EQ(id, "old");
  EXPECT_EQ(Sent(), 0u);
}

// With the port already open, auto-open must not open it again, so the factory count stays the
// same.
TEST_F(Identifier, OpenPortIsNotReopened) {
  master.SetAutoOpenPort(true);
  link.Push(Reply({1, 17, 0, 1, 'X'}));
  const int opens = link.Opens();
  std::string id;
  master.GetDevID(id);
  EXPECT_EQ(link.Opens(), opens);
  EXPECT_EQ(id, "X");
}

}  // namespace
}  // namespace zmk::test

// The calibration signature: assignment rules, stamping once, the record on the wire.
#include "LinkFixture.h"
#include "zmkDlx1204.h"

namespace zmk::test {
namespace {

struct AssignCase {
  const char* text;
  bool ewrite_before;
  const char* signature;
  bool ewrite_after;
};

// Length counts characters, not bytes. The first 8 characters are kept, and fewer than 8 give an
// empty signature with EWrite unchanged. An 8-character signature ending in 6294 clears EWrite,
// and any other sets it. A character with no Windows-1251 byte becomes '?'.
TEST(Signature, AssignmentRules) {
  const AssignCase cases[] = {
      {"ABCD6294XYZ", true, "ABCD6294", false},
      {"ABCD6294", true, "ABCD6294", false},
      {"ABCDEFGH", false, "ABCDEFGH", true},
      {"ABCD629", false, "", false},
      {"ABC", true, "", true},
      {"", true, "", true},
      {"Иванов62", false, "Иванов62", true},  // 8 characters, 14 bytes
      {"Ив.А6294", true, "Ив.А6294", false},
      {"ИвановИч", true, "ИвановИч", true},
      {"Иван", true, "", true},  // 4 characters, although 8 bytes
      {"Петров-1-6294", true, "Петров-1", true},
      {"AB✓D6294", true, "AB?D6294", false},  // no Windows-1251 byte for the tick
  };
  for (const AssignCase& c : cases) {
    SCOPED_TRACE(c.text);
    TzmkDlx1204 m;
    m.SetEWrite(c.ewrite_before);
    m.SetSignature(c.text);
    EXPECT_EQ(m.Signature(), c.signature);
    EXPECT_EQ(m.EWrite(), c.ewrite_after);
  }
}

// The clock reads the member now, so tests can move it. Every request is answered with its first
// six bytes, as a successful write is.
class Stamp : public LinkFixture<TzmkDlx1204> {
 protected:
  void SetUp() override {
    LinkFixture::SetUp();
    master.SetClock([this] { return now; });
    link.SetResponder([](const Bytes& q) { return Reply(Bytes(q.begin(), q.begin() + 6)); });
  }
  LocalDateTime now{2024, 2, 29, 23, 59, 7, 4};
};

TEST_F(Stamp, RecordBytes) {
  master.SetSignature("Иванов-1");
  EXPECT_TRUE(master.ClbWriteSignature());
  ASSERT_EQ(Sent(), 1u);
  // The single write carries the signature in Windows-1251 and the stamp time from the fixed
  // clock.
  EXPECT_EQ(link.Requests()[0],
            Hex("01 10 04 60 00 08 10 C8 E2 E0 ED EE E2 2D 31 00 00 24 02 29 23 59 07 6F 41"));
}

TEST_F(Stamp, YearIsTakenModulo100) {
  // A year past 2100 keeps only its last two digits in the record.
  now = {2105, 12, 1, 0, 0, 0, 6};
  master.SetSignature("ABCDEFGH");
  EXPECT_TRUE(master.ClbWriteSignature());
  ASSERT_EQ(Sent(), 1u);
  const Bytes& q = link.Requests()[0];
  EXPECT_EQ(Bytes(q.begin() + 15, q.end() - 2), Hex("00 00 05 12 01 00 00 00"));
}

// A successful stamp is sent once. Later calls return true without sending, even after a new text,
// until ClearSignature. The next write then carries the new text in bytes 7-14, and byte 22
// follows the clock's second.
TEST_F(Stamp, OnceUntilCleared) {
  master.SetSignature("ABCDEFGH");
  EXPECT_TRUE(master.ClbWriteSignature());
  EXPECT_TRUE(master.ClbWriteSignature());
  EXPECT_EQ(Sent(), 1u);
  master.SetSignature("HGFEDCBA");  // a new text alone does not stamp again
  EXPECT_TRUE(master.ClbWriteSignature());
  EXPECT_EQ(Sent(), 1u);
  master.ClearSignature();
  now.second = 8;
  EXPECT_TRUE(master.ClbWriteSignature());
  ASSERT_EQ(Sent(), 2u);
  const Bytes& q = link.Requests()[1];
  EXPECT_EQ(Bytes(q.begin() + 7, q.begin() + 15), Bytes({'H', 'G', 'F', 'E', 'D', 'C', 'B', 'A'}));
  EXPECT_EQ(q[22], 0x08);
}

// With no signature, or one under 8 characters, the call returns false and sends nothing.
TEST_F(Stamp, NothingToStamp) {
  EXPECT_FALSE(master.ClbWriteSignature());  // never assigned
  master.SetSignature("short");
  EXPECT_FALSE(master.ClbWriteSignature());
  EXPECT_EQ(Sent(), 0u);
}

// A failed write does not count as stamping, so the next call sends again and succeeds.
TEST_F(Stamp, FailedWriteIsNotCountedAsStamped) {
  master.SetSignature("ABCDEFGH");
  master.SetRepeatCount(1);
  link.Push(Silence());
  EXPECT_FALSE(master.ClbWriteSignature());
  EXPECT_EQ(master.LastError(), kErrPortRead);
  EXPECT_TRUE(master.ClbWriteSignature());
  EXPECT_EQ(master.LastError(), kErrOk);
  EXPECT_EQ(Sent(), 2u);
}

// A signature ending in 6294 leaves EWrite off. Writing it then reports success with kErrOk
// without sending anything.
TEST_F(Stamp, SuppressedWritesCountAsStamped) {
  master.SetSignature("ABCD6294");
  EXPECT_TRUE(master.ClbWriteSignature());
  EXPECT_EQ(master.LastError(), kErrOk);
  EXPECT_EQ(Sent(), 0u);
}

}  // namespace
}  // namespace zmk::test

// Cancelling a running operation from another thread, and the cause lines of failures.
#include <chrono>
#include <set>
#include <thread>

#include "Messages.h"
#include "support/SimFixture.h"

namespace vkp::ops::test {
namespace {

using Clock = std::chrono::steady_clock;

// Checks that RequestCancel from a second thread ends a Read or a Write on the simulated meter,
// and that each exchange error maps to its own cause text. The fixture gives the link eight
// attempts of 600 ms, so a silent meter would hold a read for seconds unless it is cancelled. Each
// test calls ResetCancel before the operation, so an earlier request cannot end it at once.
class CancelTest : public SimOpsTest {
 protected:
  void SetUp() override {
    SimOpsTest::SetUp();
    // The window's waits: 8 attempts of 600 ms on a silent meter.
    ops.Dlx1204().SetPacketTimeout(600);
    ops.Dlx1204().SetRepeatCount(8);
  }
};

TEST_F(CancelTest, ACancelFromAnotherThreadEndsAReadAndLeavesEverythingAsItWas) {
  ConnectionSettings settings{"sim", 57600, kAddress};
  // A first successful read fills the image and the serial field that the cancelled read must
  // leave alone.
  ASSERT_EQ(ops.Read(settings), Outcome::kDone);
  image[4000] = 0xAB;  // past the area: no Read touches it
  const config::ConfigImage before = image;
  const std::string serial = editor.EDevNum.Text();
  meter->SetInt32(315, 424242);
  // The meter's serial changes and then the meter goes silent, so a read that got through would
  // change the editor.
  meter->ArmFault(sim::Fault::kSilence);

  ops.ResetCancel();
  std::thread canceller([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    // Cancels 150 ms into the read, while it waits on the silent meter.
    ops.RequestCancel();
  });
  const auto start = Clock::now();
  const Outcome outcome = ops.Read(settings);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  canceller.join();

  EXPECT_EQ(outcome, Outcome::kCancelled);
  EXPECT_LT(took.count(), 1500) << "all attempts take 4.9 s";
  EXPECT_TRUE(host.messages.empty());
  EXPECT_TRUE(image == before);
  EXPECT_EQ(editor.EDevNum.Text(), serial);
  // Even when cancelled, the read counts as done, the link is closed and the driver reports the
  // cancel code.
  EXPECT_TRUE(ops.ReadDone());
  ExpectLinkClosedAndProgressHidden();
  EXPECT_EQ(ops.Dlx1204().LastError(), zmk::kErrCancelled);
}

TEST_F(CancelTest, AWriteStopsBetweenBlocksAndNamesTheLastRegisterWritten) {
  ConnectionSettings settings{"sim", 57600, kAddress};
  ASSERT_EQ(ops.Read(settings), Outcome::kDone);
  ops.ResetCancel();
  int blocks = 0;
  // Counts sent frames whose second byte, the function code, is 16.
  ops.Dlx1204().SetFrameObserver([&](bool sent, const uint8_t* data, std::size_t size) {
    if (!sent || size < 2 || data[1] != 16) return;
    if (++blocks == 11) ops.RequestCancel();  // while block 11 goes out
  });
  // Failed, not cancelled: the meter was changed, and the journal keeps the record.
  EXPECT_EQ(ops.Write(settings), Outcome::kFailed);
  // Stopping after the block in flight leaves eleven 8-register blocks written. The last register
  // named is therefore 11 × 8 − 1 = 87, and a backup exists.
  EXPECT_EQ(blocks, 11);  // the block in flight was finished, no other was started
  EXPECT_EQ(meter->GetCounters().fn16, 11u);
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].text, std::string(kMsgWriteInterrupted) + "\r" +
                                       PartialWriteText(11 * 8 - 1, ops.LastBackup()));
  EXPECT_FALSE(ops.LastBackup().empty());
  EXPECT_NE(host.messages[0].text.find("последний записанный регистр 87."), std::string::npos);
  ExpectLinkClosedAndProgressHidden();
}

TEST(FailureCauses, EachCauseHasItsOwnText) {
  struct Case {
    uint32_t code;
    std::size_t reply;
    std::string cause;
  };
  const Case cases[] = {
      {zmk::kErrPortWrite, 0, "Ошибка записи в последовательный порт"},
      {zmk::kErrPortRead, 0, "Нет ответа от прибора"},
      {zmk::kErrPortRead, 3, "Ответ прибора оборван (принято байт: 3)"},
      {zmk::kErrPacketSize, 5, "Ответы прибора повреждены: Неверный размер пакета"},
      {zmk::kErrCrc, 8, "Ответы прибора повреждены: Неверная контрольная сумма пакета"},
      {zmk::kErrPortUnavailable, 0, "Порт отсутствует или занят другой программой"},
      {zmk::kErrCancelled, 0, "Обмен прерван пользователем"},
  };
  std::set<std::string> seen;
  for (const Case& c : cases) {
    // Port-read errors get different texts depending on whether any reply bytes arrived.
    EXPECT_EQ(ExchangeCause(c.code, c.reply), c.cause) << c.code;
    seen.insert(c.cause);
  }
  EXPECT_EQ(seen.size(), std::size(cases));
  EXPECT_EQ(ExchangeCause(zmk::kErrOk, 0), "");
  EXPECT_NE(IdentifierCause(zmk::kErrOk, 20), "");  // a whole reply with another identifier
  EXPECT_EQ(IdentifierCause(zmk::kErrPortRead, 0), "Нет ответа от прибора");

  // WithCause joins the text and the cause with a carriage return and puts the connection after a
  // colon. An empty cause leaves the text as it is, and an empty port name is left out.
  EXPECT_EQ(WithCause("Текст.", "Нет ответа от прибора", ConnectionText("COM3", 57600, 1)),
            "Текст.\rНет ответа от прибора: COM3, 57600 бит/с, адрес 1");
  EXPECT_EQ(WithCause("Текст.", "", "COM3"), "Текст.");
  EXPECT_EQ(ConnectionText("", 9600, 0), "9600 бит/с, адрес 0");
  EXPECT_NE(PartialWriteText(7, "Backup/1.cx4").find("Backup/1.cx4"), std::string::npos);
}

}  // namespace
}  // namespace vkp::ops::test

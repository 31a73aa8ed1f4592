// Read and Write against the simulated meter: block plans, progress, the failure table.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "Messages.h"
#include "support/SimFixture.h"

namespace vkp::ops::test {
namespace {

// Builds the progress calls the host should log for one pass of blocks: "show label count", then
// "set 1" up to "set count", then "hide"; ProgressSteps("Чтение", 5) gives seven entries.
std::vector<std::string> ProgressSteps(const char* label, int blocks) {
  std::vector<std::string> log{"show " + std::string(label) + " " + std::to_string(blocks)};
  for (int k = 1; k <= blocks; ++k)
    log.push_back("set " + std::to_string(k));
  log.push_back("hide");
  return log;
}

// Takes a by value so the joined vector is returned without touching the caller's vector.
std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Start register of each frame in sending order, for comparing block plans.
std::vector<int> Starts(const std::vector<Bytes>& frames) {
  std::vector<int> starts;
  for (const auto& f : frames)
    starts.push_back(StartOf(f));
  return starts;
}

// Builds the operations on an empty image and editor, without the simulated meter, to check the
// protocol component's settings and that a new object has neither read nor busy state.
TEST(DeviceOperationsSetup, ComponentsAreConfiguredAsTheWindowsAre) {
  RecordingHost host;
  config::ConfigImage image{};
  editor::Editor editor;
  DeviceOperations ops(host, image, editor, "Data");
  EXPECT_EQ(ops.Dlx1204().ComPort(), &ops.zmkComPort());
  EXPECT_EQ(ops.Dlx1204().PacketTimeout(), 600u);
  EXPECT_EQ(ops.Dlx1204().ByteTimeout(), 80u);
  EXPECT_EQ(ops.Dlx1204().RepeatCount(), 8);
  EXPECT_TRUE(ops.Dlx1204().AutoOpenPort());
  EXPECT_TRUE(ops.Dlx1204().EWrite());
  EXPECT_FALSE(ops.ReadDone());
  EXPECT_FALSE(ops.Busy());
}

TEST(DeviceOperationsSetup, SpeedIndexFallsBackToTheDefaultSpeed) {
  // Indexes 0 to 2 map to the three listed rates; -1 and 3, outside that range, fall back to
  // 57600.
  EXPECT_EQ(BaudOfSpeedIndex(0), 9600u);
  EXPECT_EQ(BaudOfSpeedIndex(1), 57600u);
  EXPECT_EQ(BaudOfSpeedIndex(2), 115200u);
  EXPECT_EQ(BaudOfSpeedIndex(-1), 57600u);
  EXPECT_EQ(BaudOfSpeedIndex(3), 57600u);
}

using ReadTest = SimOpsTest;

TEST_F(ReadTest, FillsTheImageAndTheEditorFromTheFiveBlocks) {
  FillMeter(11);
  meter->SetInt32(315, 1234567);
  // Filling the image with 0xEE shows which bytes the Read overwrites.
  image.fill(0xEE);
  EXPECT_EQ(ops.Read(settings), Outcome::kDone);

  const config::ConfigImage area = MeterImage();
  // Five blocks of 96 registers are 480 registers, or 960 bytes, so exactly the first 960 bytes
  // match the meter and the rest keep the 0xEE filler.
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + 960, area.begin()));
  EXPECT_TRUE(std::all_of(image.begin() + 960, image.end(), [](uint8_t b) { return b == 0xEE; }));
  // The 1234567 set in register 315 above shows up in the serial edit.
  EXPECT_EQ(editor.EDevNum.Text(), "1234567");
  EXPECT_TRUE(ops.ReadDone());
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(host.progress_log, ProgressSteps("Чтение", 5));
  ExpectLinkClosedAndProgressHidden();

  // Identification first, then 96 registers from 0, 96, 192, 288, 384, at the address cut
  // from the edit's value.
  ASSERT_EQ(Sent().size(), 6u);
  // Frame 0 is the function-17 identification; Sent(3) holds the five block reads.
  EXPECT_EQ(FunctionOf(Sent()[0]), 17);
  EXPECT_EQ(Starts(Sent(3)), (std::vector<int>{0, 96, 192, 288, 384}));
  for (const auto& f : Sent()) {
    EXPECT_EQ(f[0], kAddress);
    if (FunctionOf(f) == 3) {
      // Bytes 4 and 5 of a function-3 request hold the register count, high byte first: 96 for
      // every block.
      EXPECT_EQ(f[4] << 8 | f[5], 96);
    }
  }
}

TEST_F(ReadTest, AnAddressOutside0To127IsRefusedAndTheMeterIsNotAsked) {
  // A first good Read sets ReadDone and leaves a previous address, so the loop shows that a
  // refusal clears ReadDone and reaches neither the new nor the old address.
  ASSERT_EQ(ops.Read(settings), Outcome::kDone);
  const std::size_t sent = Sent().size();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Values just above 127, below 0, and NaN; 128.9 is refused although it is under 129, and NaN
  // gets a message of its own.
  for (double address : {128.0, 128.9, 200.0, -1.0, -0.5, 300.0, nan}) {
    SCOPED_TRACE(address);
    host.messages.clear();
    settings.address = address;
    EXPECT_EQ(ops.Read(settings), Outcome::kFailed);
    EXPECT_EQ(host.Texts(), std::vector<std::string>{BadAddressMessage(address)});
    EXPECT_EQ(Sent().size(), sent) << "not even at the previous address";
    EXPECT_FALSE(ops.ReadDone());
    ExpectLinkClosedAndProgressHidden();
  }
  EXPECT_EQ(BadAddressMessage(200), "Неверный адрес в сети \"200\": допустимы адреса от 0 до 127.");
  EXPECT_EQ(BadAddressMessage(nan), "Не указан адрес в сети: допустимы адреса от 0 до 127.");

  host.messages.clear();
  // Fractional addresses in range are cut toward zero: 127.9 goes out as 127 and 0.99 as 0.
  for (auto [address, on_the_line] : {std::pair{127.9, 127}, std::pair{0.99, 0}}) {
    settings.address = address;
    ops.Read(settings);  // nothing answers at 127; the meter answers 0 as well
    EXPECT_EQ(Sent().back()[0], on_the_line);
  }
}

// The operations that identify the meter, run as the window runs them. Clock synchronisation
// and the integrator reset use the connection the last operation applied.
enum class Op { kRead, kWrite, kSyncClock, kReset };

const char* OpName(Op op) {
  switch (op) {
    case Op::kRead:
      return "Read";
    case Op::kWrite:
      return "Write";
    case Op::kSyncClock:
      return "SyncClock";
    case Op::kReset:
      return "ResetIntegrators";
  }
  return "";
}

// Runs one operation as the window would; the reset's question is answered yes so it reaches the
// meter. kBusy after the switch is reached only for a value outside the enum.
Outcome RunOp(Op op, SimOpsTest& t) {
  switch (op) {
    case Op::kRead:
      return t.ops.Read(t.settings);
    case Op::kWrite:
      return t.ops.Write(t.settings);
    case Op::kSyncClock:
      return t.ops.SyncClock(t.settings);
    case Op::kReset:
      t.host.answer_yes = true;
      return t.ops.ResetIntegrators(t.settings);
  }
  return Outcome::kBusy;
}

struct PrologueCase {
  const char* name;
  void (*arrange)(SimOpsTest&);
  const char* message;
};

// Each case breaks a step before any register transfer: opening the port or identifying the meter.
// Identifiers in lower case are refused, and a silent meter is reported with an empty identifier;
// the port message is compared exactly, trailing spaces included.
const PrologueCase kPrologueCases[] = {
    {"PortDoesNotOpen", [](SimOpsTest& t) { t.settings.port_name = "/nonexistent/vkp-tty"; },
     "Не удалось открыть указанный COM порт.     "},
    {"NoPortSelected", [](SimOpsTest& t) { t.settings.port_name.clear(); },
     "Не удалось открыть указанный COM порт.     "},
    {"IdentifierInLowerCase", [](SimOpsTest& t) { t.meter->SetIdentifier("vkp-zrn"); },
     "Неверный идентификатор прибора \"vkp-zrn\"."},
    {"DlxInLowerCase", [](SimOpsTest& t) { t.meter->SetIdentifier("dlx-12.04 qdlx"); },
     "Неверный идентификатор прибора \"dlx-12.04 qdlx\"."},
    {"NoDevice", [](SimOpsTest& t) { t.meter->ArmFault(sim::Fault::kSilence); },
     "Неверный идентификатор прибора \"\"."},
};

class PrologueFailureTest : public SimOpsTest,
                            public ::testing::WithParamInterface<std::tuple<Op, PrologueCase>> {};

TEST_P(PrologueFailureTest, ReportsClosesTheLinkAndTransfersNothing) {
  // Four operations times five cases give twenty tests.
  const auto& [op, c] = GetParam();
  FillMeter(3);
  if (op == Op::kWrite) {  // a Write needs a configuration in the editor
    ASSERT_EQ(ops.Read(settings), Outcome::kDone);
    // The Read's traffic counters and progress are cleared, so the checks below see only the
    // failing run.
    meter->ResetCounters();
    host.progress_log.clear();
  }
  c.arrange(*this);
  // Sentinel values in the editor and the image show that a failed prologue touches neither.
  editor.EDevNum.SetText("unchanged");
  image.fill(0xA5);

  EXPECT_EQ(RunOp(op, *this), Outcome::kFailed);
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].title, "Ошибка");
  EXPECT_EQ(host.Texts()[0], c.message);
  EXPECT_EQ(host.messages[0].icon, MessageIcon::Error);
  ExpectLinkClosedAndProgressHidden();
  EXPECT_TRUE(host.progress_log.empty());
  // Neither a function-3 read nor a function-16 write reached the meter.
  EXPECT_EQ(meter->GetCounters().fn3 + meter->GetCounters().fn16, 0u);
  EXPECT_TRUE(std::all_of(image.begin(), image.end(), [](uint8_t b) { return b == 0xA5; }));
  EXPECT_EQ(editor.EDevNum.Text(), "unchanged");
  EXPECT_EQ(ops.ReadDone(), op == Op::kWrite) << "a Write neither tests nor changes it";
  EXPECT_FALSE(ops.Busy());
}

INSTANTIATE_TEST_SUITE_P(AllOperations, PrologueFailureTest,
                         ::testing::Combine(::testing::Values(Op::kRead, Op::kWrite, Op::kSyncClock,
                                                              Op::kReset),
                                            ::testing::ValuesIn(kPrologueCases)),
                         [](const auto& info) {
                           // Test names join operation and case, e.g. Read_PortDoesNotOpen.
                           return std::string(OpName(std::get<0>(info.param))) + "_" +
                                  std::get<1>(info.param).name;
                         });

TEST_F(ReadTest, AcceptsIdentifiersHoldingAKnownNameAnywhere) {
  // A known name is accepted anywhere in the identifier, but only in the letter case shown, as the
  // lower-case prologue cases prove.
  for (const char* id : {"DLX-12.04", "xxVKPyy", "ООО VKP-ЗРН", "QDLX 2", "vkp DLX-12.04"}) {
    SCOPED_TRACE(id);
    meter->SetIdentifier(id);
    EXPECT_EQ(ops.Read(settings), Outcome::kDone);
    EXPECT_TRUE(ops.ReadDone());
  }
  EXPECT_TRUE(host.messages.empty());
}

class ReadBlockFailureTest : public SimOpsTest, public ::testing::WithParamInterface<int> {};

TEST_P(ReadBlockFailureTest, ReportsTheStartRegisterAndKeepsTheEditor) {
  // k from 0 to 4 picks the failing read block, which starts at register 96 * k: for k = 2 the
  // message names 192.
  const int k = GetParam();
  FillMeter(5);
  editor.EDevNum.SetText("unchanged");
  image.fill(0xA5);
  FailFrom(3, 96 * k);

  EXPECT_EQ(ops.Read(settings), Outcome::kFailed);
  EXPECT_EQ(host.Texts(), std::vector<std::string>{"Ошибка чтения данных, адрес " +
                                                   std::to_string(96 * k) + "."});
  ExpectLinkClosedAndProgressHidden();
  EXPECT_EQ(host.progress_log.back(), "hide");
  // Progress stopped at k: the k blocks before the failure had been counted.
  EXPECT_EQ(host.progress_position, k);
  EXPECT_EQ(editor.EDevNum.Text(), "unchanged");
  EXPECT_FALSE(ops.ReadDone());
  // The blocks read before the failure stay in the operation's own copy: the image is as it
  // was, so that it still matches the editor.
  EXPECT_TRUE(std::all_of(image.begin(), image.end(), [](uint8_t b) { return b == 0xA5; }));
}

// One case for each of the five read blocks.
INSTANTIATE_TEST_SUITE_P(Blocks, ReadBlockFailureTest, ::testing::Range(0, 5));

using WriteTest = SimOpsTest;

TEST_F(WriteTest, LaysTheEditorOverTheMetersValuesAsReadAtTheWrite) {
  FillMeter(5);
  ASSERT_EQ(ops.Read(settings), Outcome::kDone);
  // The meter's values change after the Read, so the expected image is what the meter holds at the
  // Write with the editor laid over it.
  FillMeter(7);  // the meter changed since the Read
  const config::ConfigImage before = MeterImage();
  ASSERT_TRUE(editor.UserSetText("EDeltaT", "3"));
  ASSERT_TRUE(editor.UserSetText("EG2max", "12.5"));
  config::ConfigImage expected = before;
  editor.EditorToImage(expected);
  host.progress_log.clear();
  const std::size_t sent = Sent().size();

  EXPECT_EQ(ops.Write(settings), Outcome::kDone);
  EXPECT_TRUE(host.messages.empty());
  ExpectLinkClosedAndProgressHidden();
  // Read, write, then the read-back check.
  EXPECT_EQ(host.progress_log,
            Concat(Concat(ProgressSteps("Чтение", 5), ProgressSteps("Запись", 60)),
                   ProgressSteps("Чтение", 5)));

  // Identification, five reads, 60 blocks of 8 registers, the clock record, five reads.
  const std::vector<Bytes> frames(Sent().begin() + static_cast<std::ptrdiff_t>(sent), Sent().end());
  // 1 identification + 5 reads + 60 writes + 1 clock write + 5 read-back reads = 72 frames; the
  // block writes are frames 6 to 65.
  ASSERT_EQ(frames.size(), 72u);
  EXPECT_EQ(FunctionOf(frames[0]), 17);
  for (int k = 0; k < 60; ++k) {
    const Bytes& f = frames[6 + k];
    ASSERT_EQ(FunctionOf(f), 16);
    EXPECT_EQ(StartOf(f), 8 * k);
    // Block k writes 8 registers from register 8k, which are image bytes 16k to 16k + 15: block 35
    // starts at register 280, byte 560.
    EXPECT_EQ(WriteData(f), Bytes(expected.begin() + 16 * k, expected.begin() + 16 * k + 16));
  }
  // The clock write goes to register 283, byte 566; the first of its eight bytes keeps the meter's
  // value at byte 566.
  EXPECT_EQ(StartOf(frames[66]), 283);
  EXPECT_EQ(WriteData(frames[66]), (Bytes{before[566], 0x26, 0x03, 0x01, 0x00, 0x09, 0x05, 0x07}));
  for (std::size_t i = 67; i < frames.size(); ++i)
    EXPECT_EQ(FunctionOf(frames[i]), 3);

  ExpectStoredRegisters(expected);
  // Register 375 differs between expected and before, so the stored-register check covers a real
  // change.
  EXPECT_NE(config::GetRegister(expected, 375), config::GetRegister(before, 375));
}

class WriteBlockFailureTest : public SimOpsTest, public ::testing::WithParamInterface<int> {};

TEST_P(WriteBlockFailureTest, ReportsTheStartRegisterAndLeavesTheRestAndTheClock) {
  // k is the failing write block, starting at register 8k.
  const int k = GetParam();
  FillMeter(9);
  ASSERT_EQ(ops.Read(settings), Outcome::kDone);
  const config::ConfigImage before = MeterImage();
  ASSERT_TRUE(editor.UserSetText("EDeltaT", "3"));
  FailFrom(16, 8 * k);

  EXPECT_EQ(ops.Write(settings), Outcome::kFailed);
  EXPECT_EQ(host.Texts(),
            std::vector<std::string>{"Ошибка записи данных, адрес " + std::to_string(8 * k) + "."});
  ExpectLinkClosedAndProgressHidden();
  // Progress counted the k blocks before the failing one.
  EXPECT_EQ(host.progress_position, k);
  for (const auto& f : Sent(16))
    EXPECT_LE(StartOf(f), 8 * k) << "nothing after the failed block, no clock";

  // The meter took the failed block itself (only its reply was damaged); the blocks before it
  // hold the new values, the blocks after it the old ones.
  config::ConfigImage expected = before;
  editor.EditorToImage(expected);
  // Bytes from 16k on return to the meter's old values: the failed block and every block after it.
  std::copy(before.begin() + 16 * k, before.end(), expected.begin() + 16 * k);
  // The predicate picks out registers 8k to 8k + 7 (r / 8 == k), the failed block, whose stored
  // state the expected image does not describe.
  ExpectStoredRegisters(expected, [k](int r) { return r / 8 == k; });
}

// The first block, two middle ones, and the last, 59.
INSTANTIATE_TEST_SUITE_P(Blocks, WriteBlockFailureTest, ::testing::Values(0, 35, 46, 59));

TEST_F(WriteTest, ReadFailureWritesNothing) {
  ASSERT_EQ(ops.Read(settings), Outcome::kDone);
  // The Write's own read fails at the third block, register 192, before any block is written.
  FailFrom(3, 192);
  EXPECT_EQ(ops.Write(settings), Outcome::kFailed);
  EXPECT_EQ(host.Texts(), std::vector<std::string>{"Ошибка чтения данных, адрес 192."});
  EXPECT_TRUE(Sent(16).empty());
  ExpectLinkClosedAndProgressHidden();
}

TEST_F(WriteTest, ClockFailureAfterTheConfigurationIsReported) {
  FillMeter(13);
  ASSERT_EQ(ops.Read(settings), Outcome::kDone);
  ASSERT_TRUE(editor.UserSetText("EDeltaT", "3"));
  config::ConfigImage expected = MeterImage();
  editor.EditorToImage(expected);
  // Only the clock write at register 283 is reported; the configuration written before it holds
  // the edited values.
  FailFrom(16, 283);

  EXPECT_EQ(ops.Write(settings), Outcome::kFailed);
  EXPECT_EQ(host.Texts(), std::vector<std::string>{"Ошибка записи текущего времени в прибор."});
  ExpectLinkClosedAndProgressHidden();
  ExpectStoredRegisters(expected);
}

TEST_F(WriteTest, PressureAboveTheBytesRangeIsRefusedBeforeAnythingIsSent) {
  ASSERT_EQ(ops.Read(settings), Outcome::kDone);
  host.progress_log.clear();
  const std::size_t sent = Sent().size();
  // 30 is refused; 25.5 in the second channel fits, so the message must name only the first
  // channel.
  editor.EP1max.SetValue(30);
  editor.EP2max.SetValue(25.5);

  EXPECT_EQ(ops.Write(settings), Outcome::kFailed);
  ASSERT_EQ(host.messages.size(), 1u);
  const Message& m = host.messages[0];
  EXPECT_EQ(m.title, "Ошибка");
  EXPECT_EQ(m.icon, MessageIcon::Error);
  EXPECT_NE(m.text.find("\"Pmax, МПа\""), std::string::npos) << m.text;
  EXPECT_NE(m.text.find("ДИД1 - Р1"), std::string::npos) << m.text;
  EXPECT_NE(m.text.find("25.5"), std::string::npos) << m.text;
  EXPECT_EQ(m.text.find("ДИД2"), std::string::npos) << "25.5 itself fits: " << m.text;
  EXPECT_EQ(Sent().size(), sent);
  EXPECT_TRUE(host.progress_log.empty());
  // The refusal comes before the port is opened.
  EXPECT_FALSE(ops.zmkComPort().IsOpen());
}

TEST_F(WriteTest, OperationsStartedWhileOneRunsAreIgnored) {
  std::vector<bool> busy_log;
  // Logs every change of the busy state.
  ops.SetBusyListener([&](bool busy) { busy_log.push_back(busy); });
  host.answer_yes = true;
  host.file_choice = "/nonexistent/file.cx4";
  std::vector<Outcome> nested;
  // Runs while the outer Read processes events; each nested call, including those that would ask a
  // question or open a file dialog, must return kBusy before doing anything.
  host.on_process_events = [&] {
    EXPECT_TRUE(ops.Busy());
    nested.push_back(ops.Read(settings));
    nested.push_back(ops.Write(settings));
    nested.push_back(ops.SyncClock(settings));
    nested.push_back(ops.ReadToFile(settings));
    nested.push_back(ops.WriteFromFile(settings));
    nested.push_back(ops.WriteFromFile(settings, "/nonexistent/file.cx4"));
    nested.push_back(ops.ResetIntegrators(settings));
    nested.push_back(ops.ConnectForCalibration(settings));
    nested.push_back(ops.WriteSerialNumber(settings));
  };

  EXPECT_EQ(ops.Read(settings), Outcome::kDone);
  ASSERT_FALSE(nested.empty());
  EXPECT_TRUE(
      std::all_of(nested.begin(), nested.end(), [](Outcome o) { return o == Outcome::kBusy; }));
  EXPECT_EQ(Sent().size(), 6u) << "only the outer Read reached the meter";
  EXPECT_TRUE(host.messages.empty());
  EXPECT_TRUE(host.questions.empty());
  EXPECT_TRUE(host.dialog_folders.empty());
  // The busy state changed exactly twice: set when the outer Read began and cleared when it ended.
  EXPECT_EQ(busy_log, (std::vector<bool>{true, false}));
  EXPECT_FALSE(ops.Busy());
}

}  // namespace
}  // namespace vkp::ops::test

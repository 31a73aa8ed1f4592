// Device operations started from the window's buttons against the simulated meter.
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <cstdio>
#include <optional>
#include <set>

#include "ChangesDialog.h"
#include "FileIo.h"

#include "GuiTest.h"
#include "QtHost.h"

namespace vkp::app::test {
namespace {

// Formats with exactly `decimals` digits after the point and no exponent, so Fixed(1.25, 2) gives
// "1.25" and Fixed(60, 1) gives "60.0", the form the editor's fields are expected to show.
QString Fixed(double value, int decimals) {
  return QString::number(value, 'f', decimals);
}

// Each helper finds a child of the window by its object name through Child, going through Window()
// on every call.
class OperationsTest : public WindowTest {
 protected:
  QToolButton* Button(const char* name) { return Child<QToolButton>(&Window(), name); }
  QLineEdit* Edit(const char* name) { return Child<QLineEdit>(&Window(), name); }
  QComboBox* Combo(const char* name) { return Child<QComboBox>(&Window(), name); }
};

// One Read leaves the meter's fn3 counter at 5, the same five steps the Write test's read phase
// shows on the progress bar (0..5 of 5).
TEST_F(OperationsTest, ReadFillsTheEditorFromTheMeter) {
  TMainForm& form = Window();
  Click(Button("mxFSB_Read"));
  EXPECT_TRUE(form.Operations().ReadDone());
  EXPECT_EQ(meter_->GetCounters().fn3, 5u);

  // The signed value at 315 is cast to unsigned before formatting, so EDevNum is compared against
  // its unsigned decimal form.
  const uint32_t serial = static_cast<uint32_t>(*meter_->Int32(315));
  EXPECT_EQ(Edit("EDevNum")->text(), QString::number(serial));
  char version[32];
  // The version is register 318 times 0.01 with two decimals; for example, a register holding 123
  // gives "Версия ПО: 1.23".
  std::snprintf(version, sizeof version, "Версия ПО: %.2f", float(*meter_->Register(318) * 0.01f));
  EXPECT_EQ(Child<QLabel>(&form, "L_POver")->text(), QString::fromUtf8(version));
  // Keeps the stored system code below 14, so comparing it with the combo's index is meaningful.
  ASSERT_LT(*meter_->Register(278), 14);
  EXPECT_EQ(Combo("CBSys")->currentIndex(), *meter_->Register(278));
  EXPECT_EQ(Edit("EP1dog")->text(), Fixed(*meter_->Float(415), 2));
  EXPECT_EQ(Edit("EG2max")->text(), Fixed(*meter_->Float(301), 1));
  // Integer division: the field shows the register in whole units, so 70 shows as "7" and 35 as
  // "3".
  EXPECT_EQ(Edit("EDeltaT")->text(), QString::number(*meter_->Register(327) / 10));
  // Every widget shows what its control holds.
  for (const editor::Control* control : form.Editor().Controls()) {
    // Only numeric edits and selectors are compared; every other kind of control is skipped.
    if (control->Kind() == editor::ControlKind::kNumeric) {
      const auto* edit = static_cast<const editor::NumericEdit*>(control);
      EXPECT_EQ(Edit(control->Name().c_str())->text().toStdString(), edit->Text());
    } else if (control->Kind() == editor::ControlKind::kSelector) {
      const auto* selector = static_cast<const editor::Selector*>(control);
      EXPECT_EQ(Combo(control->Name().c_str())->currentIndex(), selector->ItemIndex());
    }
  }
}

TEST_F(OperationsTest, ButtonsAreDisabledWhileAnOperationRunsAndTheWindowStaysOpen) {
  meter_->SetLineTiming({57600, 0, true});  // bytes at the line's pace: the Write takes a while
  TMainForm& form = Window();
  Click(Button("mxFSB_Read"));
  // Clears the counts after the Read, so the fn3 and fn16 totals below belong to the Write alone.
  meter_->ResetCounters();
  // The preview is confirmed; the close question is the inner answerer's.
  ModalAnswerer answerer([](QWidget* dialog, int) {
    if (qobject_cast<ChangesDialog*>(dialog) != nullptr) AnswerChanges(dialog, true);
  });
  auto* bar = Child<QProgressBar>(&form, "PBRead");
  // The maximum is read when each value arrives, so every pair records which phase the bar was in
  // at that moment.
  std::vector<std::pair<int, int>> progress;  // (maximum, position)
  QObject::connect(bar, &QProgressBar::valueChanged,
                   [&](int value) { progress.emplace_back(bar->maximum(), value); });
  bool checked = false;
  // Started before the Write's click, it fires every millisecond from the event loop while the
  // Write runs; the flag makes the checks run just once.
  QTimer during;  // looks at the window once the operation shows its progress
  QObject::connect(&during, &QTimer::timeout, [&] {
    if (checked || !Child<QLabel>(&form, "LRead")->isVisible()) return;
    checked = true;
    EXPECT_FALSE(Button("mxFSB_Read")->isEnabled());
    EXPECT_FALSE(Button("mxFSB_TimeWrite")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>(&form, "CancelOperation")->isVisible());
    // A second operation requested while one runs is refused with kBusy and does not start.
    EXPECT_EQ(form.Operations().Read(form.Connection()), ops::Outcome::kBusy);
    // Closing offers to cancel; "Нет" keeps the window and the operation.
    ModalAnswerer answerer([](QWidget* dialog, int) { Press(dialog, QMessageBox::No); });
    // close() returns false because the answer No keeps both the window and the operation.
    EXPECT_FALSE(form.close());
    ASSERT_EQ(answerer.Seen().size(), 1u);
    EXPECT_EQ(answerer.Seen()[0],
              "Информация|Операция с прибором не завершена. Прервать её и закрыть окно?");
  });
  during.start(1);
  Click(Button("mxFSB_Write"));
  during.stop();
  EXPECT_TRUE(checked);
  EXPECT_FALSE(Child<QPushButton>(&form, "CancelOperation")->isVisible());
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(Button("mxFSB_Read")->isEnabled());
  EXPECT_FALSE(bar->isVisible());
  EXPECT_FALSE(Child<QLabel>(&form, "LRead")->isVisible());
  const auto counters = meter_->GetCounters();
  EXPECT_EQ(counters.fn3, 10u);       // the Write's own read and its check, no nested Read
  EXPECT_EQ(counters.fn16, 60u + 1);  // 60 blocks and the clock
  EXPECT_EQ(answerer.Seen(),
            std::vector<QString>{
                "Информация|Операция с прибором не завершена. Прервать её и закрыть окно?"})
      << "only the preview and the close question, no message";
  // Read phase 0..5 of 5, the write phase 0..60 of 60, the check 0..5 of 5.
  std::vector<std::pair<int, int>> expected;
  // Builds 6 read pairs (5,0)..(5,5), then (60,0) when the maximum switches, then (60,1)..(60,60):
  // 67 pairs in all.
  for (int k = 0; k <= 5; ++k)
    expected.emplace_back(5, k);
  expected.emplace_back(60, 0);
  for (int k = 1; k <= 60; ++k)
    expected.emplace_back(60, k);
  // Takes at most the first 67 recorded pairs; the min keeps a shorter record from being read past
  // its end.
  const std::vector<std::pair<int, int>> first(
      progress.begin(), progress.begin() + std::min<std::ptrdiff_t>(progress.size(), 67));
  EXPECT_EQ(first, expected);
  ASSERT_FALSE(progress.empty());
  // The check phase is compared only by its last step, which must reach 5 of 5.
  EXPECT_EQ(progress.back(), (std::pair<int, int>{5, 5}));
}

// The edits show the input rules: a comma becomes a point, a minus sign is dropped, at most two
// decimals are kept, and at most four characters are kept ("2,505" becomes "2.50").
TEST_F(OperationsTest, EditsTypedIntoTheWidgetsReachTheMeter) {
  TMainForm& form = Window();
  Click(Button("mxFSB_Read"));
  Retype(Edit("EP1dog"), "1,25");
  EXPECT_EQ(Edit("EP1dog")->text(), "1.25");
  Retype(Edit("EDeltaT"), "-7");
  EXPECT_EQ(Edit("EDeltaT")->text(), "7");
  Retype(Edit("ET2Dog"), "12.345");  // two decimals at most
  EXPECT_EQ(Edit("ET2Dog")->text(), "12.34");
  Retype(Edit("EP2max"), "2,505");  // four characters at most
  EXPECT_EQ(Edit("EP2max")->text(), "2.50");
  // Picks 7 if the current index is 6, otherwise 6, so the selector always differs from what was
  // read.
  Pick(Combo("CBTSPType"), Combo("CBTSPType")->currentIndex() == 6 ? 7 : 6);
  const int tsp = Combo("CBTSPType")->currentIndex();
  ModalAnswerer answerer(WriteAndAcknowledge);
  Click(Button("mxFSB_Write"));
  EXPECT_TRUE(answerer.Seen().empty());
  EXPECT_FLOAT_EQ(*meter_->Float(415), 1.25f);
  // The 7 typed into EDeltaT is stored as 70, the reverse of the division by 10 in the Read test.
  EXPECT_EQ(*meter_->Register(327), 70);
  EXPECT_FLOAT_EQ(*meter_->Float(421), 12.34f);
  EXPECT_EQ(*meter_->Register(375) & 0xFF, 25);  // EP2max in tenths, low byte
  EXPECT_EQ(*meter_->Register(383), tsp);
  // A Write leaves ReadDone set.
  EXPECT_TRUE(form.Operations().ReadDone());
}

// Each cause of a failure gets its own second line naming it and the connection.
TEST_F(OperationsTest, FailuresAreReportedWithTheirCauseAndConnection) {
  // fault_param goes to ArmFault with the fault; the 4 given for kPartial comes back in the cause
  // text as "принято байт: 4".
  struct Case {
    const char* name;
    const char* ini;
    QString port;  // preselected, "" for the stored one
    const char* identifier;
    std::optional<sim::Fault> fault;
    uint32_t fault_param;
    QString message;
    QString cause;
  };
  // The message shown for each case whose fault corrupts or silences the line: an identifier that
  // came back empty.
  const QString bad_empty = "Неверный идентификатор прибора \"\".";
  const Case cases[] = {
      {"no port selected",
       "[Global]\nPvxComPort=99\n",
       "",
       nullptr,
       {},
       0,
       "Не удалось открыть указанный COM порт.     ",
       "Порт не выбран"},
      {"no such device",
       "",
       "/nonexistent/tty",
       nullptr,
       {},
       0,
       "Не удалось открыть указанный COM порт.     ",
       "Порт отсутствует или занят другой программой"},
      {"lower-case identifier",
       "",
       "sim",
       "vkp-zrn",
       {},
       0,
       "Неверный идентификатор прибора \"vkp-zrn\".",
       "Прибор ответил, но его идентификатор не ВКП-ЗРН (ожидается DLX-12.04, VKP или QDLX)"},
      {"silent meter", "", "sim", nullptr, sim::Fault::kSilence, 0, bad_empty,
       "Нет ответа от прибора"},
      {"damaged replies", "", "sim", nullptr, sim::Fault::kBadCrc, 0, bad_empty,
       "Ответы прибора повреждены: Неверная контрольная сумма пакета"},
      {"cut-off reply", "", "sim", nullptr, sim::Fault::kPartial, 4, bad_empty,
       "Ответ прибора оборван (принято байт: 4)"},
  };
  // Collects the text after the first line of each message; at the end its size must equal the
  // number of cases, which proves every cause is distinct.
  std::set<QString> second_lines;
  for (const Case& c : cases) {
    WriteSettings(c.ini);
    // Drops the previous case's fault before this case arms its own.
    meter_->ClearFaults();
    if (c.identifier != nullptr) meter_->SetIdentifier(c.identifier);
    if (c.fault) meter_->ArmFault(*c.fault, sim::kEveryRequest, c.fault_param);
    // A non-empty port is preselected in the new window; an empty one leaves the port from the
    // settings.
    TMainForm& form = Window(c.port);
    form.Operations().Dlx1204().SetRepeatCount(2);
    ModalAnswerer answerer([](QWidget* dialog, int) { Press(dialog, QMessageBox::Ok); });
    Click(Button("mxFSB_Read"));
    // The port appears only when preselected; for "sim" with bus address "0" the connection reads
    // "sim, 57600 бит/с, адрес 0".
    const QString port = c.port.isEmpty() ? QString() : c.port + ", ";
    const QString connection = port + "57600 бит/с, адрес " + Edit("mxFFE_BusAddr")->text();
    ASSERT_EQ(answerer.Seen().size(), 1u) << c.name;
    EXPECT_EQ(answerer.Seen()[0], "Ошибка|" + c.message + "\n" + c.cause + ": " + connection)
        << c.name;
    // section('\n', 1) keeps everything after the first line break, which is the cause and the
    // connection.
    second_lines.insert(answerer.Seen()[0].section('\n', 1));
    EXPECT_FALSE(form.Operations().ReadDone()) << c.name;
    EXPECT_EQ(Edit("EDevNum")->text(), "") << c.name;
    // Each case gets a fresh window built from its own settings and port.
    DestroyWindow();
  }
  EXPECT_EQ(second_lines.size(), std::size(cases));
}

TEST_F(OperationsTest, ResetIntegratorsAsksFirst) {
  Window();
  Click(Button("mxFSB_Read"));  // applies the connection that the reset uses
  meter_->ResetCounters();
  // The question is answered No first and then Yes, and each time No must be the default button.
  for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
    ModalAnswerer answerer([answer](QWidget* dialog, int) {
      auto* box = qobject_cast<QMessageBox*>(dialog);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), box->button(QMessageBox::No))
          << "irreversible";
      Press(dialog, answer);
    });
    Click(Button("mxFSB_ResetIntegrators"));
    ASSERT_EQ(answerer.Seen().size(), 1u);
    EXPECT_EQ(answerer.Seen()[0],
              "Ошибка|Сбросить архив и интеграторы ?\nОперация займет несколько секунд.");
  }
  // A single fn16 request across both answers shows that No wrote nothing.
  EXPECT_EQ(meter_->GetCounters().fn16, 1u);  // only the answer Yes wrote the command
}

TEST_F(OperationsTest, ReadToFileThenWriteFromFileRestoresTheMeter) {
  TMainForm& form = Window();
  Click(Button("mxFSB_ReadToFile"));
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(DataFolder()))
    files.push_back(entry.path());
  ASSERT_EQ(files.size(), 1u);
  // A saved file is 4096 bytes, with extension .cx4, and its name starts with the serial number
  // followed by "-".
  EXPECT_EQ(std::filesystem::file_size(files[0]), 4096u);
  EXPECT_EQ(files[0].extension(), ".cx4");
  // rfind with position 0 finds the text only at the start of the name, so a result of 0 means the
  // name begins with it.
  EXPECT_EQ(files[0].filename().string().rfind(Edit("EDevNum")->text().toStdString() + "-", 0), 0u);

  const float saved = *meter_->Float(415);
  // Moving the value by 3.5 makes a successful restore from the file visible.
  meter_->SetFloat(415, saved + 3.5f);
  std::string folder;
  // Replaces the file dialog: it records the folder the dialog was offered and returns the file
  // saved above.
  form.Host().SetFileChooser([&](const std::string& initial) -> std::optional<std::string> {
    folder = initial;
    return config::PathToUtf8(files[0]);
  });
  ModalAnswerer answerer(WriteAndAcknowledge);
  Click(Button("mxFSB_WriteFromFile"));
  EXPECT_TRUE(answerer.Seen().empty());
  // The offered folder is the data folder with a trailing separator, which is what appending an
  // empty path gives.
  EXPECT_EQ(config::PathFromUtf8(folder), DataFolder() / "");
  EXPECT_FLOAT_EQ(*meter_->Float(415), saved);
  EXPECT_EQ(Edit("EP1dog")->text(), Fixed(saved, 2));
}

// An entry that is not a number is reported and the box opens again with it for correction.
TEST_F(OperationsTest, SerialNumberIsTypedIntoTheInputBox) {
  WriteSettings("[Global]\nServiceMode=1\n");
  Window();
  const int32_t before = *meter_->Int32(1131);
  // The first entry is not a number and the second is valid, so the box opens exactly twice.
  const QString typed[] = {"12а", "1234567"};  // Cyrillic а
  QStringList initial;
  int boxes = 0;
  ModalAnswerer answerer([&](QWidget* dialog, int) {
    if (auto* input = qobject_cast<QInputDialog*>(dialog)) {
      EXPECT_EQ(input->windowTitle(), "Заводской номер");
      // Records the box's starting text each time: first the stored serial, then the rejected
      // entry offered for correction.
      initial << input->textValue();
      // Checked before indexing typed, so a third box fails the test instead of reading past the
      // array.
      ASSERT_LT(boxes, 2);
      auto* edit = input->findChild<QLineEdit*>();
      Retype(edit, typed[boxes++]);
      QTest::keyClick(edit, Qt::Key_Return);
    } else {
      Press(dialog, QMessageBox::Ok);
    }
  });
  Click(Button("BPvx31d"));
  EXPECT_EQ(initial, QStringList({QString::number(before), "12а"}));
  EXPECT_EQ(answerer.Seen(),
            (std::vector<QString>{"Ошибка|Неверное значение \"12а\".",
                                  "Информация|заводской номер \"1234567\" записан успешно."}));
  EXPECT_EQ(*meter_->Int32(1131), 1234567);
}

}  // namespace
}  // namespace vkp::app::test

// Device operations started from the window's buttons against the simulated meter.
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <cstdio>

#include "GuiTest.h"
#include "QtHost.h"

namespace vkp::app::test {
namespace {

QString Fixed(double value, int decimals) {
  return QString::number(value, 'f', decimals);
}

class OperationsTest : public WindowTest {
 protected:
  QToolButton* Button(const char* name) { return Child<QToolButton>(&Window(), name); }
  QLineEdit* Edit(const char* name) { return Child<QLineEdit>(&Window(), name); }
  QComboBox* Combo(const char* name) { return Child<QComboBox>(&Window(), name); }
};

TEST_F(OperationsTest, ReadFillsTheEditorFromTheMeter) {
  TMainForm& form = Window();
  Click(Button("mxFSB_Read"));
  EXPECT_TRUE(form.Operations().ReadDone());
  EXPECT_EQ(meter_->GetCounters().fn3, 5u);

  const uint32_t serial = static_cast<uint32_t>(*meter_->Int32(315));
  EXPECT_EQ(Edit("EDevNum")->text(), QString::number(serial));
  char version[32];
  std::snprintf(version, sizeof version, "Версия ПО: %.2f", float(*meter_->Register(318) * 0.01f));
  EXPECT_EQ(Child<QLabel>(&form, "L_POver")->text(), QString::fromUtf8(version));
  ASSERT_LT(*meter_->Register(278), 14);
  EXPECT_EQ(Combo("CBSys")->currentIndex(), *meter_->Register(278));
  EXPECT_EQ(Edit("EP1dog")->text(), Fixed(*meter_->Float(415), 2));
  EXPECT_EQ(Edit("EG2max")->text(), Fixed(*meter_->Float(301), 1));
  EXPECT_EQ(Edit("EDeltaT")->text(), QString::number(*meter_->Register(327) / 10));
  // Every widget shows what its control holds.
  for (const editor::Control* control : form.Editor().Controls()) {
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
  TMainForm& form = Window();
  Click(Button("mxFSB_Read"));
  meter_->ResetCounters();
  ModalAnswerer answerer(WriteAndAcknowledge);
  auto* bar = Child<QProgressBar>(&form, "PBRead");
  std::vector<std::pair<int, int>> progress;  // (maximum, position)
  QObject::connect(bar, &QProgressBar::valueChanged,
                   [&](int value) { progress.emplace_back(bar->maximum(), value); });
  bool checked = false;
  QTimer::singleShot(0, [&] {
    checked = true;
    EXPECT_FALSE(Button("mxFSB_Read")->isEnabled());
    EXPECT_FALSE(Button("mxFSB_TimeWrite")->isEnabled());
    EXPECT_TRUE(Child<QLabel>(&form, "LRead")->isVisible());
    EXPECT_EQ(Child<QLabel>(&form, "LRead")->text(), "Чтение");
    EXPECT_EQ(form.Operations().Read(form.Connection()), ops::Outcome::kBusy);
    EXPECT_FALSE(form.close());
  });
  Click(Button("mxFSB_Write"));
  EXPECT_TRUE(checked);
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(Button("mxFSB_Read")->isEnabled());
  EXPECT_FALSE(bar->isVisible());
  EXPECT_FALSE(Child<QLabel>(&form, "LRead")->isVisible());
  const auto counters = meter_->GetCounters();
  EXPECT_EQ(counters.fn3, 10u);       // the Write's own read and its check, no nested Read
  EXPECT_EQ(counters.fn16, 60u + 1);  // 60 blocks and the clock
  EXPECT_TRUE(answerer.Seen().empty()) << "only the preview, no message";
  // Read phase 0..5 of 5, the write phase 0..60 of 60, the check 0..5 of 5.
  std::vector<std::pair<int, int>> expected;
  for (int k = 0; k <= 5; ++k)
    expected.emplace_back(5, k);
  expected.emplace_back(60, 0);
  for (int k = 1; k <= 60; ++k)
    expected.emplace_back(60, k);
  const std::vector<std::pair<int, int>> first(
      progress.begin(), progress.begin() + std::min<std::ptrdiff_t>(progress.size(), 67));
  EXPECT_EQ(first, expected);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), (std::pair<int, int>{5, 5}));
}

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
  Pick(Combo("CBTSPType"), Combo("CBTSPType")->currentIndex() == 6 ? 7 : 6);
  const int tsp = Combo("CBTSPType")->currentIndex();
  ModalAnswerer answerer(WriteAndAcknowledge);
  Click(Button("mxFSB_Write"));
  EXPECT_TRUE(answerer.Seen().empty());
  EXPECT_FLOAT_EQ(*meter_->Float(415), 1.25f);
  EXPECT_EQ(*meter_->Register(327), 70);
  EXPECT_FLOAT_EQ(*meter_->Float(421), 12.34f);
  EXPECT_EQ(*meter_->Register(375) & 0xFF, 25);  // EP2max in tenths, low byte
  EXPECT_EQ(*meter_->Register(383), tsp);
  EXPECT_TRUE(form.Operations().ReadDone());
}

TEST_F(OperationsTest, FailuresAreReportedInErrorBoxes) {
  struct Case {
    const char* name;
    const char* ini;
    QString port;  // preselected, "" for the stored one
    const char* identifier;
    QString message;
  };
  const Case cases[] = {
      {"no port selected", "[Global]\nPvxComPort=99\n", "", nullptr,
       "Не удалось открыть указанный COM порт.     "},
      {"no such device", "", "/nonexistent/tty", nullptr,
       "Не удалось открыть указанный COM порт.     "},
      {"lower-case identifier", "", "sim", "vkp-zrn",
       "Неверный идентификатор прибора \"vkp-zrn\"."},
  };
  for (const Case& c : cases) {
    WriteSettings(c.ini);
    if (c.identifier != nullptr) meter_->SetIdentifier(c.identifier);
    TMainForm& form = Window(c.port);
    ModalAnswerer answerer([](QWidget* dialog, int) { Press(dialog, QMessageBox::Ok); });
    Click(Button("mxFSB_Read"));
    ASSERT_EQ(answerer.Seen().size(), 1u) << c.name;
    EXPECT_EQ(answerer.Seen()[0], "Ошибка|" + c.message) << c.name;
    EXPECT_FALSE(form.Operations().ReadDone()) << c.name;
    EXPECT_EQ(Edit("EDevNum")->text(), "") << c.name;
    DestroyWindow();
  }
}

TEST_F(OperationsTest, ResetIntegratorsAsksFirst) {
  Window();
  Click(Button("mxFSB_Read"));  // applies the connection that the reset uses
  meter_->ResetCounters();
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
  EXPECT_EQ(meter_->GetCounters().fn16, 1u);  // only the answer Yes wrote the command
}

TEST_F(OperationsTest, ReadToFileThenWriteFromFileRestoresTheMeter) {
  TMainForm& form = Window();
  Click(Button("mxFSB_ReadToFile"));
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(DataFolder()))
    files.push_back(entry.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(std::filesystem::file_size(files[0]), 4096u);
  EXPECT_EQ(files[0].extension(), ".cx4");
  EXPECT_EQ(files[0].filename().string().rfind(Edit("EDevNum")->text().toStdString() + "-", 0), 0u);

  const float saved = *meter_->Float(415);
  meter_->SetFloat(415, saved + 3.5f);
  std::string folder;
  form.Host().SetFileChooser([&](const std::string& initial) -> std::optional<std::string> {
    folder = initial;
    return files[0].string();
  });
  ModalAnswerer answerer(WriteAndAcknowledge);
  Click(Button("mxFSB_WriteFromFile"));
  EXPECT_TRUE(answerer.Seen().empty());
  EXPECT_EQ(std::filesystem::path(folder), DataFolder() / "");
  EXPECT_FLOAT_EQ(*meter_->Float(415), saved);
  EXPECT_EQ(Edit("EP1dog")->text(), Fixed(saved, 2));
}

TEST_F(OperationsTest, SerialNumberIsTypedIntoTheInputBox) {
  WriteSettings("[Global]\nServiceMode=1\n");
  Window();
  const int32_t before = *meter_->Int32(1131);
  struct Case {
    QString typed;
    QString message;
  };
  const Case cases[] = {
      {"12а", "Ошибка|Неверное значение \"12а\"."},  // Cyrillic а
      {"1234567", "Информация|заводской номер \"1234567\" записан успешно."},
  };
  for (const Case& c : cases) {
    ModalAnswerer answerer([&](QWidget* dialog, int index) {
      if (auto* input = qobject_cast<QInputDialog*>(dialog)) {
        EXPECT_EQ(index, 0);
        EXPECT_EQ(input->windowTitle(), "Заводской номер");
        EXPECT_EQ(input->textValue(), QString::number(before));
        auto* edit = input->findChild<QLineEdit*>();
        Retype(edit, c.typed);
        QTest::keyClick(edit, Qt::Key_Return);
      } else {
        Press(dialog, QMessageBox::Ok);
      }
    });
    Click(Button("BPvx31d"));
    ASSERT_EQ(answerer.Seen().size(), 1u) << c.typed.toStdString();
    EXPECT_EQ(answerer.Seen()[0], c.message);
    if (c.typed == "1234567") {
      EXPECT_EQ(*meter_->Int32(1131), 1234567);
    } else {
      EXPECT_EQ(*meter_->Int32(1131), before);
    }
  }
}

}  // namespace
}  // namespace vkp::app::test

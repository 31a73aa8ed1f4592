// The window's guards around a write: the configuration must be read first, invalid fields are
// framed in red, the preview lists the changes, the address takes 0 to 127 only, and the
// service buttons use the connection shown.
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include "Binder.h"
#include "ChangesDialog.h"
#include "GuiTest.h"
#include "Messages.h"
#include "QtHost.h"

namespace vkp::app::test {
namespace {

// Fetches the main window's controls by object name, so each test reads as clicks and retypes on
// named buttons and edits.
class WriteGuardTest : public WindowTest {
 protected:
  QToolButton* Button(const char* name) { return Child<QToolButton>(&Window(), name); }
  QLineEdit* Edit(const char* name) { return Child<QLineEdit>(&Window(), name); }
  // A widget counts as framed only when both marks are present: the invalid property and the red
  // 2px border in its style sheet.
  bool Framed(QWidget* widget) const {
    return widget->property(kInvalidProperty).toBool() &&
           widget->styleSheet().contains("border: 2px solid red");
  }
};

// The answerer presses Ok on each box and records it as title and text joined by |. Exactly one
// error box and zero requests are expected.
TEST_F(WriteGuardTest, WriteBeforeAReadOrAFileSaysSoAndSendsNothing) {
  Window();
  ModalAnswerer answerer([](QWidget* dialog, int) { Press(dialog, QMessageBox::Ok); });
  Click(Button("mxFSB_Write"));
  EXPECT_EQ(
      answerer.Seen(),
      std::vector<QString>{"Ошибка|Сначала прочитайте конфигурацию из прибора или из файла."});
  EXPECT_EQ(meter_->GetCounters().Requests(), 0u);
}

TEST_F(WriteGuardTest, AnInvalidFieldIsFramedInRedUntilCorrected) {
  Window();
  Click(Button("mxFSB_Read"));
  // Zeroing the counters after the read means the later zero-request checks concern only the
  // refused write.
  meter_->ResetCounters();
  // 150000 is above the 0 to 100000 range that the expected message below names.
  Retype(Edit("EG2max"), "150000");
  EXPECT_FALSE(Framed(Edit("EG2max"))) << "marked by the refusal, not while typing";

  ModalAnswerer answerer([](QWidget* dialog, int) { Press(dialog, QMessageBox::Ok); });
  Click(Button("mxFSB_Write"));
  ASSERT_EQ(answerer.Seen().size(), 1u);
  EXPECT_EQ(answerer.Seen()[0],
            "Ошибка|" + MessageText(ops::InvalidFieldMessage("Gmax", "G2", "150000", 0, 100000)));
  // After the refusal only the offending field carries the frame; the neighbouring EG2min stays
  // plain.
  EXPECT_TRUE(Framed(Edit("EG2max")));
  EXPECT_FALSE(Framed(Edit("EG2min")));
  EXPECT_EQ(meter_->GetCounters().Requests(), 0u) << "refused before the link opened";

  // A valid value must clear the property and also empty the style sheet entirely.
  Retype(Edit("EG2max"), "1500");
  EXPECT_FALSE(Framed(Edit("EG2max")));
  EXPECT_TRUE(Edit("EG2max")->styleSheet().isEmpty());
}

TEST_F(WriteGuardTest, ThePreviewListsTheChangesAndCancelWritesNothing) {
  Window();
  Click(Button("mxFSB_Read"));
  meter_->ResetCounters();
  const QString old_text = Edit("EG2max")->text();
  Retype(Edit("EG2max"), "12.5");
  // If the new value equalled the old one, the preview would list no row and the checks below
  // would fail.
  ASSERT_NE(old_text, "12.5");

  bool inspected = false;
  // The handler runs inside the modal loop, where an ASSERT only leaves the lambda; inspected
  // shows afterwards that the checks were reached.
  ModalAnswerer cancel([&](QWidget* dialog, int) {
    auto* preview = qobject_cast<ChangesDialog*>(dialog);
    ASSERT_NE(preview, nullptr);
    inspected = true;
    EXPECT_EQ(preview->windowTitle(), "Изменения конфигурации");
    auto* table = Child<QTableWidget>(preview, "ChangesTable");
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->horizontalHeaderItem(0)->text(), "Поле");
    EXPECT_EQ(table->horizontalHeaderItem(1)->text(), "В приборе");
    EXPECT_EQ(table->horizontalHeaderItem(2)->text(), "Будет записано");
    EXPECT_EQ(table->item(0, 0)->text(), "G2: Gmax");
    EXPECT_TRUE(table->item(0, 1)->text().startsWith(old_text))
        << table->item(0, 1)->text().toStdString();
    EXPECT_TRUE(table->item(0, 2)->text().startsWith("12.5"));
    EXPECT_EQ(Child<QPushButton>(preview, "BWriteChanges")->text(), "Записать");
    auto* cancel_button = Child<QPushButton>(preview, "BCancelChanges");
    EXPECT_EQ(cancel_button->text(), "Отмена");
    // Cancel is the default button, so pressing Enter in the preview writes nothing.
    EXPECT_TRUE(cancel_button->isDefault());
    AnswerChanges(dialog, false);
  });
  Click(Button("mxFSB_Write"));
  EXPECT_TRUE(inspected);
  EXPECT_TRUE(cancel.Seen().empty());
  EXPECT_EQ(meter_->GetCounters().fn16, 0u);
  // Cancelling must also create no Backup folder beside the data.
  EXPECT_FALSE(std::filesystem::exists(Folder() / "Backup"));
}

TEST_F(WriteGuardTest, WithNothingToChangeThePreviewSaysSoAndWritingSetsTheClock) {
  Window();
  Click(Button("mxFSB_Read"));
  meter_->ResetCounters();
  QString said;
  ModalAnswerer write([&](QWidget* dialog, int) {
    said = Child<QLabel>(dialog, "LNoChanges")->text();
    EXPECT_EQ(dialog->findChild<QTableWidget*>(), nullptr);
    AnswerChanges(dialog, true);
  });
  Click(Button("mxFSB_Write"));
  EXPECT_EQ(said, "Отличий нет: записываются значения, которые прибор уже хранит.");
  // Even with no differences the write sends all 61 function-16 requests, the same count a CLI
  // write sends.
  EXPECT_EQ(meter_->GetCounters().fn16, 61u);
  // The configuration as read was saved first, so that Write from file can undo the write.
  EXPECT_TRUE(std::filesystem::exists(Window().Operations().LastBackup()));
  EXPECT_EQ(Window().Operations().LastBackup().parent_path(), Folder() / "Backup");
}

TEST_F(WriteGuardTest, AnAddressAbove127IsFramedAndReadRefusesIt) {
  Window();
  Click(Button("mxFSB_Read"));
  meter_->ResetCounters();
  auto* address = Edit("mxFFE_BusAddr");
  Retype(address, "200");
  EXPECT_TRUE(Framed(address));
  ModalAnswerer answerer([](QWidget* dialog, int) { Press(dialog, QMessageBox::Ok); });
  Click(Button("mxFSB_Read"));
  EXPECT_EQ(answerer.Seen(), std::vector<QString>{"Ошибка|Неверный адрес в сети \"200\": "
                                                  "допустимы адреса от 0 до 127."});
  // Read refuses before opening any link, so no request goes out, not even at the last valid
  // address.
  EXPECT_EQ(meter_->GetCounters().Requests(), 0u) << "not even at the previous address";
  Retype(address, "12345");
  // The edit caps input at three characters, so 12345 becomes 123, which is within 0 to 127 again.
  EXPECT_EQ(address->text(), "123") << "three digits at most";
}

TEST_F(WriteGuardTest, TheClockAndTheResetUseThePortShownNotTheLastReads) {
  TMainForm& form = Window();
  Click(Button("mxFSB_Read"));
  meter_->ResetCounters();
  auto* port = Child<QComboBox>(&form, "mxFCB_ComPort");
  // A path that cannot be opened, so any use of the shown port fails with the port-not-opened
  // message.
  port->setEditText("/nonexistent/vkp-tty");
  for (const char* button : {"mxFSB_TimeWrite", "mxFSB_ResetIntegrators"}) {
    ModalAnswerer answerer([](QWidget* dialog, int) {
      auto* box = qobject_cast<QMessageBox*>(dialog);
      // Confirmation boxes have Yes and error boxes only Ok; pressing whichever is present lets
      // the run reach the final error box.
      Press(dialog, box->button(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok);
    });
    Click(Button(button));
    ASSERT_FALSE(answerer.Seen().empty()) << button;
    EXPECT_TRUE(
        answerer.Seen().back().startsWith("Ошибка|" + MessageText(ops::kMsgPortNotOpened) + "\n"))
        << button;
  }
  // No requests at all proves neither button reused the link the earlier read opened.
  EXPECT_EQ(meter_->GetCounters().Requests(), 0u);
}

}  // namespace
}  // namespace vkp::app::test

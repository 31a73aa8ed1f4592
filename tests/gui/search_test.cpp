// "Поиск": the search dialog finds the simulated meter, a double click on it sets the window's
// connection (and stores it), and "Отмена" or Esc end a search at once.
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "GuiTest.h"
#include "GuiThread.h"
#include "LogPanel.h"
#include "Messages.h"
#include "QtHost.h"
#include "ScanDialog.h"

namespace vkp::app::test {
namespace {

// A user's double click: press, release, press, double click, release (QTest's own sends the
// double click event alone, which item views take for a press).
void DoubleClick(QWidget* widget, QPoint at) {
  QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
  QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseDClick(widget, Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, at);
}

class SearchTest : public WindowTest {
 protected:
  QToolButton* SearchButton() { return Child<QToolButton>(&Window(), "BSearch"); }

  // Opens the dialog with "Поиск" and runs `drive` on it; the dialog must be closed by then.
  void WithDialog(const std::function<void(ScanDialog*)>& drive) {
    bool seen = false;
    ModalAnswerer answerer(
        [&](QWidget* dialog, int index) {
          auto* scan = qobject_cast<ScanDialog*>(dialog);
          if (index > 0 || scan == nullptr) {
            ADD_FAILURE() << "unexpected dialog " << dialog->windowTitle().toStdString();
            if (auto* box = qobject_cast<QMessageBox*>(dialog)) box->close();
            return;
          }
          seen = true;
          drive(scan);
        },
        60000);
    SearchButton()->click();
    EXPECT_TRUE(seen) << "the search dialog did not open";
    EXPECT_EQ(Window().Search(), nullptr) << "the dialog is still open";
  }

  static void StartAt(ScanDialog* dialog, const QString& speed) {
    auto* combo = Child<QComboBox>(dialog, "ScanSpeed");
    if (combo->currentText() != speed) Pick(combo, speed);
    Child<QPushButton>(dialog, "ScanStart")->click();
    EXPECT_TRUE(dialog->Running());
  }

  // Rows of the results: address, speed, identifier.
  static std::vector<QStringList> Rows(const ScanDialog* dialog) {
    std::vector<QStringList> rows;
    const QTableWidget* table = dialog->Results();
    for (int r = 0; r < table->rowCount(); ++r)
      rows.push_back(
          {table->item(r, 0)->text(), table->item(r, 1)->text(), table->item(r, 2)->text()});
    return rows;
  }
};

TEST_F(SearchTest, TheFoundMeterSetsPortSpeedAndAddressOnADoubleClick) {
  meter_->SetAddress(5);
  meter_->SetIdentifier("VKP-ZRN v1.23");
  WriteSettings("[Global]\nPvxPortName=sim\n");
  TMainForm& form = Window(QString());
  auto* speed = Child<QComboBox>(&form, "mxFCB_Speed");
  auto* address = Child<QLineEdit>(&form, "mxFFE_BusAddr");
  ASSERT_EQ(speed->currentText(), "57600");
  ASSERT_EQ(address->text(), "0");

  WithDialog([&](ScanDialog* dialog) {
    EXPECT_EQ(Child<QComboBox>(dialog, "ScanSpeed")->currentText(), "57600") << "the window's";
    dialog->SetTimeout(15);  // the simulated meter answers at once
    StartAt(dialog, "115200");
    QElapsedTimer took;
    took.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->Running(); }, 30000));
    std::printf("search of 128 addresses: %lld ms\n", static_cast<long long>(took.elapsed()));
    // Every meter answers address 0 as well.
    EXPECT_EQ(Rows(dialog), (std::vector<QStringList>{{"0", "115200", "VKP-ZRN v1.23"},
                                                      {"5", "115200", "VKP-ZRN v1.23"}}));
    EXPECT_EQ(Child<QProgressBar>(dialog, "ScanProgress")->value(), 128);
    EXPECT_TRUE(dialog->Status()->text().contains("найдено приборов: 2"))
        << dialog->Status()->text().toStdString();
    QTableWidget* table = dialog->Results();
    const QRect cell = table->visualItemRect(table->item(1, 0));
    DoubleClick(table->viewport(), cell.center());
  });

  EXPECT_EQ(Child<QComboBox>(&form, "mxFCB_ComPort")->currentText(), "sim");
  EXPECT_EQ(speed->currentText(), "115200");
  EXPECT_EQ(address->text(), "5");
  EXPECT_EQ(Stored("PvxComPortSpeed"), "2");
  EXPECT_EQ(Stored("PvxBusAddr"), "5");
  EXPECT_EQ(form.Connection().address, 5);
  EXPECT_EQ(form.Connection().baud_rate, 115200u);

  // The next Read talks to the meter that was chosen.
  meter_->ResetCounters();
  Click(Child<QToolButton>(&form, "mxFSB_Read"));
  EXPECT_TRUE(form.Operations().ReadDone());
  EXPECT_EQ(meter_->GetCounters().other_address, 0u);
  EXPECT_TRUE(form.JournalPanel()->Text().contains("Выбран прибор: sim, 115200 бит/с, адрес 5"));
}

// The search is stopped through the operations' cancel flag within 0.2 s: "Отмена" keeps the
// dialog with what was found so far; Esc closes it once the search has ended. The window's
// connection stays as it was.
TEST_F(SearchTest, CancelAndEscEndASearchAtOnce) {
  meter_->SetAddress(3);
  TMainForm& form = Window("sim");
  for (const bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "Esc" : "Отмена");
    QElapsedTimer since_cancel;
    qint64 took = -1;
    WithDialog([&](ScanDialog* dialog) {
      StartAt(dialog, "Все скорости");  // 384 addresses, some 15 s with the default timeout
      auto* bar = Child<QProgressBar>(dialog, "ScanProgress");
      ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() >= 10; }, 10000));
      EXPECT_TRUE(form.OperationRunning());
      since_cancel.start();
      if (escape) {
        QTest::keyClick(dialog, Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isVisible(); }, 5000));
        took = since_cancel.elapsed();
        return;
      }
      auto* cancel = Child<QPushButton>(dialog, "ScanCancel");
      ASSERT_TRUE(cancel->isVisible());
      cancel->click();
      ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->Running(); }, 5000));
      took = since_cancel.elapsed();
      EXPECT_FALSE(cancel->isVisible());
      EXPECT_LT(bar->value(), 100);
      EXPECT_EQ(Rows(dialog).size(), 2u);  // addresses 0 and 3 at the first speed
      EXPECT_TRUE(dialog->Status()->text().contains("отменён"))
          << dialog->Status()->text().toStdString();
      EXPECT_TRUE(dialog->isVisible());
      Child<QPushButton>(dialog, "ScanClose")->click();
    });
    ASSERT_TRUE(WaitForOperations());
    EXPECT_GE(took, 0);
    EXPECT_LE(took, 200);
    std::printf("search %s: ended %lld ms after the cancel\n", escape ? "Esc" : "Отмена",
                static_cast<long long>(took));
    EXPECT_EQ(form.Connection().address, 0);
    EXPECT_EQ(form.Connection().baud_rate, 57600u);
    EXPECT_EQ(Stored("PvxBusAddr"), "");
    EXPECT_TRUE(SearchButton()->isEnabled());
  }
}

TEST_F(SearchTest, APortThatDoesNotOpenIsReportedWithItsCause) {
  TMainForm& form = Window("/nonexistent/vkp-tty");
  std::vector<QString> seen;
  ModalAnswerer answerer([&](QWidget* dialog, int index) {
    if (index == 0) {
      auto* scan = qobject_cast<ScanDialog*>(dialog);
      ASSERT_NE(scan, nullptr);
      StartAt(scan, "9600");
      return;
    }
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
      seen.push_back(box->text());
      box->button(QMessageBox::Ok)->click();
      QTimer::singleShot(0, form.Search(), &QDialog::reject);
    }
  });
  SearchButton()->click();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], MessageText(ops::kMsgPortNotOpened) + "\n" +
                         MessageText(ops::kCausePortMissingOrBusy) + ": /nonexistent/vkp-tty");
  EXPECT_EQ(answerer.LeftOpen(), 0);
}

}  // namespace
}  // namespace vkp::app::test

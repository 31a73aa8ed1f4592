// The calibration dialog and the coefficient view, opened from the main window.
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <cstdio>

#include "CalibrateForm.h"
#include "DbgForm.h"
#include "GuiTest.h"
#include "Messages.h"
#include "QtHost.h"

namespace vkp::app::test {
namespace {

using Clock = std::chrono::steady_clock;

// Formats a float with fifteen decimals, the form the coefficient view uses. A value of zero gives
// "0.000000000000000", as the checks on the all-zero image expect.
QString Fixed15(float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.15f", value);
  return text;
}

// A panel's status colour is read from the Window role of its palette.
QColor PanelColour(QWidget* dialog, const char* panel) {
  return Child<QWidget>(dialog, panel)->palette().color(QPalette::Window);
}

// The idle colour of a panel. While a run goes on, the panel alternates between this colour and
// kLime from tick to tick.
const QColor kMoneyGreen(192, 220, 192);
const QColor kLime(0, 255, 0);

class DialogsTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // ServiceMode=1 is written before any window exists. A test that needs more settings writes
    // the whole file again before its first Window call.
    WriteSettings("[Global]\nServiceMode=1\n");
  }
  // Opens the dialog with its button; `inside` runs while it is shown modally.
  void WithCalibrationDialog(const std::function<void(TCalibrateForm*)>& inside) {
    // The Click below blocks while the dialog runs modally, and the handler runs inside that loop.
    // ran shows that the dialog opened at all, and LeftOpen shows that nothing was closed by the
    // timeout.
    bool ran = false;
    ModalAnswerer answerer([&](QWidget* dialog, int index) {
      if (index > 0) return;  // a message box of the test's own doing
      auto* form = qobject_cast<TCalibrateForm*>(dialog);
      ASSERT_NE(form, nullptr);
      ran = true;
      inside(form);
      // Closing the dialog ends its modal loop so that the Click returns. Without it, the answerer
      // would reject the dialog after the timeout and count it as left open.
      if (form->isVisible()) form->close();
    });
    Click(Child<QToolButton>(&Window(), "mxFSB_clb"));
    EXPECT_TRUE(ran);
    EXPECT_EQ(answerer.LeftOpen(), 0);
  }
};

TEST_F(DialogsTest, CalibrationLaunchFillsReferencesAndSensorTexts) {
  struct Case {
    int sensor_type;  // -1: none selected
    QString reference;
  };
  // The reference temperature depends on the sensor type: type 5 gives 100.00000, while type 6 and
  // no pick both give 500.00000. The pressure reference is the same in every case.
  for (const Case& c : {Case{-1, "500.00000"}, Case{5, "100.00000"}, Case{6, "500.00000"}}) {
    auto* tsp = Child<QComboBox>(&Window(), "CBTSPType");
    // The window is made once and kept across iterations, so each Pick moves on from the previous
    // selection. Pick refuses the item that is already current.
    if (c.sensor_type >= 0) Pick(tsp, c.sensor_type);
    WithCalibrationDialog([&](TCalibrateForm* dialog) {
      EXPECT_EQ(dialog->windowTitle(), "Калибровка каналов температуры и давления");
      EXPECT_EQ(Child<QLineEdit>(dialog, "ETEt")->text(), c.reference);
      EXPECT_EQ(Child<QLineEdit>(dialog, "EPEt")->text(), "10.00000");
      EXPECT_EQ(Child<QLabel>(dialog, "LTSP")->text(), tsp->currentText());
      EXPECT_EQ(Child<QLabel>(dialog, "LDID")->text(),
                Child<QComboBox>(&Window(), "CBP1range")->currentText());
      EXPECT_EQ(PanelColour(dialog, "mxFlatPanel3"), kMoneyGreen);
      EXPECT_EQ(PanelColour(dialog, "mxFlatPanel6"), kMoneyGreen);
    });
  }
}

TEST_F(DialogsTest, EscAndCloseAreRefusedWhileARunIsActive) {
  // These settings replace the fixture's file before Window is called, so the dialog opens with
  // auto stop ticked and an interval of 7.
  WriteSettings("[Global]\nServiceMode=1\nAutoStop=1\nAutoStopInterval=7\n");
  Click(Child<QToolButton>(&Window(), "mxFSB_Read"));  // applies the port the dialog opens
  WithCalibrationDialog([&](TCalibrateForm* dialog) {
    EXPECT_TRUE(Child<QCheckBox>(dialog, "BAutoStop")->isChecked());
    EXPECT_EQ(Child<QLineEdit>(dialog, "EAutoStop")->text(), "7");
    EXPECT_TRUE(dialog->Timer()->isActive());
    EXPECT_EQ(dialog->Timer()->interval(), 500);
    EXPECT_TRUE(Window().Operations().zmkComPort().IsOpen());

    // While a run is active, Esc, the Close button and close() all leave the dialog open.
    Click(Child<QPushButton>(dialog, "BStartP"));
    QTest::keyClick(Child<QLineEdit>(dialog, "ETEt"), Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
    Click(Child<QPushButton>(dialog, "BClose"));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->close());

    // Unticking auto stop and typing 33 are saved to settings once the dialog closes, as the
    // checks on Stored after the dialog show.
    Click(Child<QCheckBox>(dialog, "BAutoStop"));
    Retype(Child<QLineEdit>(dialog, "EAutoStop"), "33");
    Click(Child<QPushButton>(dialog, "BStopP"));
    QTest::keyClick(Child<QLineEdit>(dialog, "ETEt"), Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
  });
  // Closing the dialog also closes the port that opening it had opened.
  EXPECT_FALSE(Window().Operations().zmkComPort().IsOpen());
  EXPECT_EQ(Stored("AutoStop"), "0");
  EXPECT_EQ(Stored("AutoStopInterval"), "33");
}

TEST_F(DialogsTest, AutoStopEndsTheRunAfterTheIntervalOfTheInjectedClock) {
  // The clock starts at the zero time point and moves only when the loop advances it, one second
  // per tick.
  Clock::time_point now{};
  clock_ = [&now] { return now; };
  TMainForm& form = Window();
  Click(Child<QToolButton>(&form, "mxFSB_Read"));
  TCalibrateForm* dialog = form.CalibrateForm();
  dialog->show();
  // With the dialog's own timer stopped, only the explicit TimerTimer calls below take samples.
  dialog->Timer()->stop();  // the test ticks itself
  // Click toggles the box, so it is clicked only when the box is not yet ticked.
  if (!Child<QCheckBox>(dialog, "BAutoStop")->isChecked()) {
    Click(Child<QCheckBox>(dialog, "BAutoStop"));
  }
  Retype(Child<QLineEdit>(dialog, "EAutoStop"), "3");
  Click(Child<QPushButton>(dialog, "BStartT"));

  std::vector<bool> running;
  std::vector<QColor> colours;
  for (int second = 1; second <= 6; ++second) {
    now += std::chrono::seconds(1);
    dialog->TimerTimer();
    running.push_back(dialog->Calibration().Running(ops::CalibrationGroup::kTemperature));
    colours.push_back(PanelColour(dialog, "mxFlatPanel3"));
  }
  // With an interval of 3 s, the ticks at 1, 2 and 3 s keep the run going, and the tick at 4 s
  // ends it. The panel is lime on the first and third ticks and stays money green once the run has
  // stopped.
  EXPECT_EQ(running, std::vector<bool>({true, true, true, false, false, false}));
  EXPECT_EQ(colours, std::vector<QColor>(
                         {kLime, kMoneyGreen, kLime, kMoneyGreen, kMoneyGreen, kMoneyGreen}));
  // Four T1 samples: one for each tick up to and including the tick that ended the run.
  EXPECT_EQ(dialog->Calibration().Count(ops::CalibrationChannel::kT1), 4u);
  EXPECT_FALSE(Child<QLineEdit>(dialog, "ET1acc")->text().isEmpty());
  // Only the temperature group was started, so the pressure accuracy stays empty.
  EXPECT_TRUE(Child<QLineEdit>(dialog, "EP1Acc")->text().isEmpty());

  // The window timer polls the meter by itself: two block reads a tick.
  const uint64_t reads = meter_->GetCounters().fn3;
  // A 5 ms interval over 100 ms gives room for many ticks. At least four more fn3 reads, that is
  // two ticks, are required.
  dialog->Timer()->start(5);
  QTest::qWait(100);
  EXPECT_GE(meter_->GetCounters().fn3, reads + 4);
  dialog->close();
  EXPECT_FALSE(dialog->isVisible());
  // Closing the dialog also stops its timer.
  EXPECT_FALSE(dialog->Timer()->isActive());
}

TEST_F(DialogsTest, CoefficientWrittenByTheDialogShowsInTheCoefficientView) {
  TMainForm& form = Window();
  Click(Child<QToolButton>(&form, "mxFSB_Read"));
  // The float at 392 is what the coefficient view later shows in the T1 row.
  const float old_t1 = *meter_->Float(392);
  WithCalibrationDialog([&](TCalibrateForm* dialog) {
    dialog->Timer()->stop();
    // Unticking T2 leaves T1 and T3 for the run.
    Click(Child<QCheckBox>(dialog, "CBT2"));  // T1 and T3 only
    Click(Child<QPushButton>(dialog, "BStartT"));
    for (int tick = 0; tick < 3; ++tick)
      dialog->TimerTimer();
    Click(Child<QPushButton>(dialog, "BStopT"));
    Click(Child<QPushButton>(dialog, "BWriteT"));
  });
  const float new_t1 = *meter_->Float(392);
  EXPECT_NE(new_t1, old_t1);

  bool shown = false;
  // Clicking the label L_POver opens the coefficient view modally. Esc on its grid closes it, so
  // the mouse click returns.
  ModalAnswerer answerer([&](QWidget* dialog, int) {
    auto* view = qobject_cast<TFormDbg*>(dialog);
    ASSERT_NE(view, nullptr);
    shown = true;
    EXPECT_EQ(view->windowTitle(), "Debug");
    EXPECT_EQ(view->Cell(0, 1), "T1");
    EXPECT_EQ(view->Cell(2, 1), Fixed15(new_t1));
    QTest::keyClick(view->Grid(), Qt::Key_Escape);
  });
  QTest::mouseClick(Child<QLabel>(&form, "L_POver"), Qt::LeftButton);
  EXPECT_TRUE(shown);
  EXPECT_FALSE(form.FormDbg()->isVisible());
}

TEST_F(DialogsTest, ReadingsOfATickThatFailedAreGreyedAsNoLink) {
  TMainForm& form = Window();
  // A short packet timeout keeps the ticks against a silent meter quick.
  form.Operations().Dlx1204().SetPacketTimeout(50);  // a silent meter costs little
  WithCalibrationDialog([&](TCalibrateForm* dialog) {
    dialog->Timer()->stop();
    auto* et1 = Child<QLineEdit>(dialog, "ET1");
    dialog->TimerTimer();
    EXPECT_TRUE(et1->isEnabled());
    bool number = false;
    et1->text().toDouble(&number);
    EXPECT_TRUE(number) << et1->text().toStdString();

    // With every request silenced, the next tick replaces the readings with "нет связи" and
    // disables them. EP2 shows that this applies to the pressure fields too.
    meter_->ArmFault(sim::Fault::kSilence, sim::kEveryRequest);
    dialog->TimerTimer();
    EXPECT_EQ(et1->text(), "нет связи");
    EXPECT_FALSE(et1->isEnabled());
    EXPECT_FALSE(Child<QLineEdit>(dialog, "EP2")->isEnabled());

    meter_->ClearFaults();
    dialog->TimerTimer();
    EXPECT_TRUE(et1->isEnabled());
    et1->text().toDouble(&number);
    EXPECT_TRUE(number) << et1->text().toStdString();
  });
}

TEST_F(DialogsTest, TheCoefficientResetAsksWithNoAsTheDefault) {
  Window();
  // Doubling the coefficient gives the reset something to change.
  const float t1 = *meter_->Float(392);
  meter_->SetFloat(392, t1 * 2);
  // No comes first, so the meter still holds the doubled value when Yes is tried.
  for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
    // The counters are reset each round, so fn16 counts only the writes made in this round.
    meter_->ResetCounters();
    WithCalibrationDialog([&](TCalibrateForm* dialog) {
      dialog->Timer()->stop();
      ModalAnswerer question([&](QWidget* box, int) {
        // This answerer is created while the calibration dialog is already modal, so its first
        // poll reports that dialog as new. It is skipped.
        if (box == dialog) return;  // the dialog itself, open before
        auto* message = qobject_cast<QMessageBox*>(box);
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(static_cast<QAbstractButton*>(message->defaultButton()),
                  message->button(QMessageBox::No));
        Press(box, answer);
      });
      Click(Child<QPushButton>(dialog, "mxFlatSpeedButton1"));
      ASSERT_EQ(question.Seen().size(), 1u);
      EXPECT_TRUE(question.Seen()[0].startsWith("Сброс калибровочных коэффициентов|"));
    });
    // Yes writes with eleven fn16 requests, and No writes nothing.
    EXPECT_EQ(meter_->GetCounters().fn16, answer == QMessageBox::Yes ? 11u : 0u);
  }
  EXPECT_EQ(*meter_->Register(392), 0x37A5);
}

TEST_F(DialogsTest, TheDialogPollsTheMeterShownInTheWindow) {
  TMainForm& form = Window();
  Click(Child<QToolButton>(&form, "mxFSB_Read"));
  // The port text is changed after the Read, so opening the dialog tries a port that cannot be
  // opened.
  Child<QComboBox>(&form, "mxFCB_ComPort")->setEditText("/nonexistent/vkp-tty");
  ModalAnswerer answerer([](QWidget* dialog, int) { Press(dialog, QMessageBox::Ok); });
  Click(Child<QToolButton>(&form, "mxFSB_clb"));
  // Exactly one message box appears. It is the port error with its cause, naming the port, the
  // speed and the address.
  EXPECT_EQ(
      answerer.Seen(),
      std::vector<QString>{"Ошибка|" + MessageText(ops::WithCause(
                                           ops::kMsgPortNotOpened, ops::kCausePortMissingOrBusy,
                                           "/nonexistent/vkp-tty, 57600 бит/с, адрес 0"))});
  EXPECT_FALSE(form.CalibrateForm()->isVisible()) << "not shown without its meter";
  EXPECT_FALSE(form.Operations().zmkComPort().IsOpen());
}

TEST_F(DialogsTest, CoefficientViewShowsTheImage) {
  TMainForm& form = Window();
  TFormDbg* view = form.FormDbg();
  // Before any Read, every value in the image is zero.
  view->Fill(form.Operations().Image());  // before any Read: all zero
  const QString names[6] = {"G", "T1", "T2", "P1", "P2", "T3"};
  for (int row = 0; row < 6; ++row) {
    EXPECT_EQ(view->Cell(0, row), names[row]);
    EXPECT_EQ(view->Cell(1, row), "0");
    EXPECT_EQ(view->Cell(2, row), "0.000000000000000");
  }
  EXPECT_EQ(view->Grid()->columnCount(), 5);
  EXPECT_EQ(view->Grid()->rowCount(), 16);
  EXPECT_EQ(view->Cell(3, 0), "");

  // With 406 as the high word and 407 as the low word, G's integer is 0x00000100, which is 256.
  meter_->SetRegister(406, 0x0000);
  meter_->SetRegister(407, 0x0100);
  // The 32-bit integer at 396 appears in the T3 row as -5.
  meter_->SetInt32(396, -5);
  Click(Child<QToolButton>(&form, "mxFSB_Read"));
  view->Fill(form.Operations().Image());
  EXPECT_EQ(view->Cell(1, 0), "256");
  EXPECT_EQ(view->Cell(1, 5), "-5");
  // The float at 390 appears in the T2 row.
  EXPECT_EQ(view->Cell(2, 2), Fixed15(*meter_->Float(390)));
}

}  // namespace
}  // namespace vkp::app::test

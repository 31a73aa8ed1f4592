// The window during an operation: the event loop keeps running while the worker waits for the
// meter, "Отмена" and Esc stop it, and a stopped operation leaves the editor as it was.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <algorithm>

#include "FileIo.h"
#include "GuiTest.h"
#include "GuiThread.h"
#include "Widgets.h"

namespace vkp::app::test {
namespace {

// The longest pause between two runs of the event loop while it lives.
class LatencyProbe {
 public:
  LatencyProbe() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      max_gap_ms_ = std::max(max_gap_ms_, clock_.restart());
      ++ticks_;
    });
    clock_.start();
    timer_.start(5);
  }
  qint64 MaxGapMs() const { return max_gap_ms_; }
  int Ticks() const { return ticks_; }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 max_gap_ms_ = 0;
  int ticks_ = 0;
};

// Runs `when` once, as soon as `ready` holds, from the event loop.
class WhenReady {
 public:
  WhenReady(std::function<bool()> ready, std::function<void()> when)
      : ready_(std::move(ready)), when_(std::move(when)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (done_ || !ready_()) return;
      done_ = true;
      when_();
    });
    timer_.start(2);
  }
  bool Done() const { return done_; }

 private:
  QTimer timer_;
  std::function<bool()> ready_;
  std::function<void()> when_;
  bool done_ = false;
};

class ResponsiveTest : public WindowTest {
 protected:
  QToolButton* Button(const char* name) { return Child<QToolButton>(&Window(), name); }
  QLineEdit* Edit(const char* name) { return Child<QLineEdit>(&Window(), name); }
  QPushButton* CancelButton() { return Child<QPushButton>(&Window(), "CancelOperation"); }
  QProgressBar* Bar() { return Child<QProgressBar>(&Window(), "PBRead"); }

  // The text of every editor widget, by name.
  std::map<std::string, QString> EditorTexts() {
    std::map<std::string, QString> texts;
    for (const editor::Control* control : Window().Editor().Controls()) {
      if (auto* edit = Window().findChild<QLineEdit*>(control->Name().c_str())) {
        texts[control->Name()] = edit->text();
      } else if (auto* combo = Window().findChild<QComboBox*>(control->Name().c_str())) {
        texts[control->Name()] = combo->currentText();
      }
    }
    return texts;
  }
};

// A window that waits on the GUI thread shows a gap of the whole wait (about 1.8 s) in every
// run; a gap above the limit from a machine busy with other work passes on a later run.
TEST_F(ResponsiveTest, EventLoopKeepsRunningWhileASilentMeterIsRead) {
  std::vector<qint64> gaps;
  for (int run = 0; run < 3 && (gaps.empty() || gaps.back() > 100); ++run) {
    TMainForm& form = Window();
    form.Operations().Dlx1204().SetRepeatCount(3);  // about 1.8 s of waiting for answers
    meter_->ArmFault(sim::Fault::kSilence);
    ModalAnswerer answerer([](QWidget* dialog, int) { Press(dialog, QMessageBox::Ok); });
    QElapsedTimer elapsed;
    elapsed.start();
    LatencyProbe probe;
    Button("mxFSB_Read")->click();
    EXPECT_TRUE(form.OperationRunning());
    ASSERT_TRUE(WaitForOperations());
    const qint64 total = elapsed.elapsed();
    EXPECT_GE(total, 1500);  // the worker did wait for the silent meter
    ASSERT_EQ(answerer.Seen().size(), 1u);
    EXPECT_TRUE(answerer.Seen()[0].contains("Нет ответа от прибора"));
    gaps.push_back(probe.MaxGapMs());
    std::printf("silent read: %lld ms, longest event-loop gap %lld ms (%d ticks)\n",
                static_cast<long long>(total), static_cast<long long>(gaps.back()), probe.Ticks());
    DestroyWindow();
  }
  EXPECT_LE(gaps.back(), 100) << "in each of " << gaps.size() << " runs";
}

// "Отмена" and Esc end a Read within 0.2 s, also in the middle of the register blocks; the
// editor, the image and ReadDone stay as the previous Read left them, the link is closed and
// nothing is reported.
TEST_F(ResponsiveTest, CancelEndsAReadAndLeavesTheEditorAsItWas) {
  enum class Way { kButton, kEscape };
  struct Case {
    const char* name;
    Way way;
    bool silent;  // a silent meter (cancel during the identifier) or a slow line (during blocks)
  };
  const Case cases[] = {
      {"button, silent meter", Way::kButton, true},
      {"Esc, silent meter", Way::kEscape, true},
      {"button, between blocks", Way::kButton, false},
  };
  for (const Case& c : cases) {
    meter_->ClearFaults();
    meter_->SetLineTiming({});
    TMainForm& form = Window();
    Click(Button("mxFSB_Read"));
    ASSERT_TRUE(form.Operations().ReadDone());
    Retype(Edit("EP1dog"), "1.25");  // an edit not yet written
    const auto texts = EditorTexts();
    const config::ConfigImage image = form.Operations().Image();
    meter_->SetFloat(415, 7.5f);  // a completed Read would show this
    if (c.silent) {
      meter_->ArmFault(sim::Fault::kSilence);
    } else {
      meter_->SetLineTiming({9600, 0, true});  // about 0.2 s a block
    }

    // The edit not yet written: the Read asks first.
    ModalAnswerer answerer([](QWidget* dialog, int) { Press(dialog, QMessageBox::Yes); });
    QElapsedTimer since_cancel;
    WhenReady cancel(
        [&] {
          return c.silent ? form.OperationRunning() : Bar()->isVisible() && Bar()->value() >= 2;
        },
        [&] {
          QTest::qWait(c.silent ? 300 : 0);
          since_cancel.start();
          if (c.way == Way::kButton) {
            ASSERT_TRUE(CancelButton()->isVisible());
            CancelButton()->click();
          } else {
            // The offscreen platform does not give the activation back after the question.
            QApplication::setActiveWindow(&form);
            QTest::keyClick(&form, Qt::Key_Escape);
          }
        });
    Button("mxFSB_Read")->click();
    ASSERT_TRUE(WaitForOperations()) << c.name;
    ASSERT_TRUE(cancel.Done()) << c.name;
    const qint64 took = since_cancel.elapsed();
    EXPECT_LE(took, 200) << c.name;
    std::printf("%s: ended %lld ms after the cancel\n", c.name, static_cast<long long>(took));
    // Nothing reported besides the question.
    EXPECT_EQ(answerer.Seen(), std::vector<QString>{"Информация|Изменения в редакторе не записаны "
                                                    "в прибор. Прочитать и потерять их?"})
        << c.name;
    EXPECT_EQ(EditorTexts(), texts) << c.name;
    EXPECT_EQ(Edit("EP1dog")->text(), "1.25") << c.name;
    EXPECT_TRUE(form.Operations().Image() == image) << c.name;
    EXPECT_TRUE(form.Operations().ReadDone()) << c.name;
    EXPECT_FALSE(form.Operations().zmkComPort().IsOpen()) << c.name;
    EXPECT_FALSE(CancelButton()->isVisible()) << c.name;
    EXPECT_TRUE(Button("mxFSB_Read")->isEnabled()) << c.name;
    DestroyWindow();
  }
}

// A Write stops only between blocks; the message names the last register written. A Write
// whose line fails part-way says the same besides the register that failed.
TEST_F(ResponsiveTest, StoppedWriteNamesTheLastRegisterWritten) {
  struct Case {
    const char* name;
    bool cancel;  // "Отмена"; otherwise the meter falls silent
  };
  for (const Case& c : {Case{"cancelled", true}, Case{"meter fell silent", false}}) {
    meter_->ClearFaults();
    meter_->SetLineTiming({});
    TMainForm& form = Window();
    form.Operations().Dlx1204().SetRepeatCount(1);
    Click(Button("mxFSB_Read"));
    meter_->ResetCounters();
    meter_->SetLineTiming({19200, 0, true});
    ModalAnswerer answerer(WriteAndAcknowledge);
    WhenReady stop(
        [&] { return Bar()->isVisible() && Bar()->maximum() == 60 && Bar()->value() >= 10; },
        [&] {
          if (c.cancel) {
            CancelButton()->click();
          } else {
            meter_->ArmFault(sim::Fault::kSilence);
          }
        });
    Button("mxFSB_Write")->click();
    ASSERT_TRUE(WaitForOperations()) << c.name;
    ASSERT_TRUE(stop.Done()) << c.name;
    // The silent meter counts the request it left unanswered.
    const uint64_t blocks = meter_->GetCounters().fn16 - (c.cancel ? 0 : 1);
    ASSERT_GE(blocks, 10u) << c.name;
    ASSERT_LT(blocks, 60u) << c.name;
    const QString last = QString::number(8 * blocks - 1);
    const QString partial =
        "Прибор содержит частично записанную конфигурацию: последний "
        "записанный регистр " +
        last + ".\nРезервная копия для восстановления: " +
        ToQ(config::PathToUtf8(form.Operations().LastBackup()));
    EXPECT_FALSE(form.Operations().LastBackup().empty()) << c.name;
    ASSERT_EQ(answerer.Seen().size(), 1u) << c.name;
    const QString text = answerer.Seen()[0].section('|', 1);
    if (c.cancel) {
      EXPECT_EQ(text, "Запись прервана пользователем.\n" + partial);
    } else {
      const QString failed = "Ошибка записи данных, адрес " + QString::number(8 * blocks) + ".";
      EXPECT_EQ(text, failed + "\nНет ответа от прибора: sim, 57600 бит/с, адрес " +
                          Edit("mxFFE_BusAddr")->text() + "\n" + partial);
    }
    EXPECT_FALSE(form.Operations().zmkComPort().IsOpen()) << c.name;
    DestroyWindow();
  }
}

// Closing during an operation offers to cancel it; "Да" stops it and the window closes once
// it has ended, with the components intact until then.
TEST_F(ResponsiveTest, ClosingDuringAnOperationCancelsItFirst) {
  TMainForm& form = Window();
  meter_->ArmFault(sim::Fault::kSilence);
  ModalAnswerer answerer([](QWidget* dialog, int) { Press(dialog, QMessageBox::Yes); });
  WhenReady close([&] { return form.OperationRunning(); }, [&] { EXPECT_FALSE(form.close()); });
  QElapsedTimer elapsed;
  elapsed.start();
  Button("mxFSB_Read")->click();
  ASSERT_TRUE(WaitForOperations());
  EXPECT_TRUE(close.Done());
  EXPECT_LE(elapsed.elapsed(), 2000);  // not the 4.9 s of all attempts
  ASSERT_EQ(answerer.Seen().size(), 1u);
  EXPECT_TRUE(answerer.Seen()[0].contains("Прервать её и закрыть окно?"));
  QTest::qWait(20);
  EXPECT_FALSE(form.isVisible());
}

}  // namespace
}  // namespace vkp::app::test

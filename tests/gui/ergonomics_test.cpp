// Keyboard and mouse habits: a wheel turn over an unfocused combo changes nothing, Enter and the
// mnemonics click buttons, "Прочитать" asks before it drops edits not yet written.
#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include "GuiTest.h"

namespace vkp::app::test {
namespace {

const QString kDiscardQuestion =
    "Информация|Изменения в редакторе не записаны в прибор. Прочитать и потерять их?";

// One notch of the wheel (down) over the middle of the widget, as the window system sends it.
void TurnWheel(QWidget* widget) {
  const QPointF at = QRectF(widget->rect()).center();
  QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget, &event);
}

class ErgonomicsTest : public WindowTest {
 protected:
  QToolButton* Button(const char* name) { return Child<QToolButton>(&Window(), name); }
};

// The wheel over "Система" on the way down the window applies no preset; with the focus it
// picks the next item as usual (which shows that the turn reaches the combo at all).
TEST_F(ErgonomicsTest, AWheelTurnChangesOnlyAFocusedCombo) {
  TMainForm& form = Window();
  Click(Button("mxFSB_Read"));
  for (const char* name : {"CBSys", "mxFCB_Speed", "CBTSPType"}) {
    SCOPED_TRACE(name);
    auto* combo = Child<QComboBox>(&form, name);
    const int index = combo->currentIndex();
    ASSERT_LT(index + 1, combo->count());
    const bool stop_box = form.Editor().BQdT.Checked();
    Child<QLineEdit>(&form, "EDeltaT")->setFocus();
    TurnWheel(combo);
    EXPECT_EQ(combo->currentIndex(), index);
    EXPECT_FALSE(combo->hasFocus());
    EXPECT_EQ(form.Editor().BQdT.Checked(), stop_box);

    combo->setFocus();
    TurnWheel(combo);
    EXPECT_EQ(combo->currentIndex(), index + 1);
  }
  EXPECT_EQ(form.Editor().CBSys.ItemIndex(), Child<QComboBox>(&form, "CBSys")->currentIndex())
      << "the focused turn reached the model as a user's pick";
  EXPECT_EQ(Stored("PvxComPortSpeed"), "2");
}

// Enter on a focused button and Alt with its underlined letter click it.
TEST_F(ErgonomicsTest, EnterAndMnemonicsClickButtons) {
  WriteSettings("[Global]\nServiceMode=1\n");
  TMainForm& form = Window();
  QApplication::setActiveWindow(&form);

  // Every button has a mnemonic of its own ("Отмена" has Esc).
  QStringList keys;
  for (QAbstractButton* button : form.findChildren<QAbstractButton*>()) {
    if (button->window() != &form || qobject_cast<QCheckBox*>(button) != nullptr ||
        button->objectName() == "CancelOperation") {
      continue;
    }
    const QKeySequence key = QKeySequence::mnemonic(button->text());
    EXPECT_FALSE(key.isEmpty()) << button->objectName().toStdString();
    keys << key.toString();
  }
  EXPECT_EQ(keys.size(), 14);
  keys.removeDuplicates();
  EXPECT_EQ(keys.size(), 14) << keys.join(' ').toStdString();

  struct Case {
    const char* name;
    std::function<void(QToolButton*)> press;
  };
  const Case cases[] = {
      {"Enter", [](QToolButton* b) { QTest::keyClick(b, Qt::Key_Return); }},
      {"keypad Enter", [](QToolButton* b) { QTest::keyClick(b, Qt::Key_Enter); }},
      {"Alt+П",
       [&](QToolButton*) {
         QTest::sendKeyEvent(QTest::Click, &form, Qt::Key(0x041F), "п", Qt::AltModifier);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QToolButton* read = Button("mxFSB_Read");
    read->setFocus();
    meter_->ResetCounters();
    c.press(read);
    // animateClick releases the button after 100 ms; the Read starts then (later under Wine).
    EXPECT_TRUE(QTest::qWaitFor([&] { return meter_->GetCounters().fn3 >= 5u; }, 5000));
    ASSERT_TRUE(WaitForOperations());
    EXPECT_EQ(meter_->GetCounters().fn3, 5u) << "the five blocks of a Read";
    EXPECT_TRUE(form.Operations().ReadDone());
  }
}

// "Прочитать" and "Прочитать в файл" over edits not yet written ask first, "Нет" being the
// default; after a Read, a Write or an edit taken back they do not ask.
TEST_F(ErgonomicsTest, ReadAsksBeforeItDropsUnwrittenEdits) {
  TMainForm& form = Window();
  Click(Button("mxFSB_Read"));
  auto* edit = Child<QLineEdit>(&form, "EP1dog");
  const QString read_text = edit->text();

  struct Case {
    const char* name;
    const char* button;
    QString typed;  // the edit before the click
    int answer;     // 0: no question expected
    QString after;  // the edit after the click
  };
  const Case cases[] = {
      {"No keeps the edit", "mxFSB_Read", "1.25", QMessageBox::No, "1.25"},
      {"Yes reads", "mxFSB_Read", "1.25", QMessageBox::Yes, read_text},
      {"nothing changed", "mxFSB_Read", read_text, 0, read_text},
      {"to file, No", "mxFSB_ReadToFile", "1.25", QMessageBox::No, "1.25"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Retype(edit, "9");
    Retype(edit, c.typed);  // typed back to the value read: nothing to lose
    meter_->ResetCounters();
    int default_button = 0;
    ModalAnswerer answerer([&](QWidget* dialog, int) {
      auto* box = qobject_cast<QMessageBox*>(dialog);
      ASSERT_NE(box, nullptr);
      default_button = box->standardButton(box->defaultButton());
      Press(dialog, c.answer);
    });
    Click(Button(c.button));
    if (c.answer == 0) {
      EXPECT_TRUE(answerer.Seen().empty());
    } else {
      ASSERT_EQ(answerer.Seen().size(), 1u);
      EXPECT_EQ(answerer.Seen()[0], kDiscardQuestion);
      EXPECT_EQ(default_button, QMessageBox::No);
    }
    EXPECT_EQ(meter_->GetCounters().Requests() > 0, c.answer != QMessageBox::No);
    EXPECT_EQ(edit->text(), c.after);
  }

  // Written edits are nothing to lose.
  Retype(edit, "1.75");
  {
    ModalAnswerer answerer(WriteAndAcknowledge);
    Click(Button("mxFSB_Write"));
  }
  ModalAnswerer answerer(nullptr);
  Click(Button("mxFSB_Read"));
  EXPECT_TRUE(answerer.Seen().empty());
  EXPECT_EQ(edit->text(), "1.75");
}

// 1280x800 at 150 % leaves some 853x500 logical pixels: the window shrinks to the screen and
// every control can be scrolled fully into view. Where the designed size fits, it is kept.
TEST_F(ErgonomicsTest, TheWindowFitsASmallScreenAndScrollsToEveryControl) {
  TMainForm& form = Window();
  const QSize designed(kPanelWidth, kPanelHeight + kStatusHeight);
  EXPECT_EQ(form.size(), designed);
  auto* scroll = Child<QScrollArea>(&form, "WindowScroll");

  const QRect small(0, 0, 853, 500);
  form.FitToScreen(small);
  QApplication::processEvents();
  EXPECT_LE(form.width() + kFrameAllowance.width(), small.width());
  EXPECT_LE(form.height() + kFrameAllowance.height(), small.height());
  EXPECT_TRUE(scroll->horizontalScrollBar()->isVisible());
  EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
  // The scroll bars reach the far edges: no visible widget lies beyond them.
  QWidget* content = scroll->widget();
  const QRect reachable(0, 0,
                        scroll->horizontalScrollBar()->maximum() + scroll->viewport()->width(),
                        scroll->verticalScrollBar()->maximum() + scroll->viewport()->height());
  int widgets = 0;
  for (QWidget* widget : content->findChildren<QWidget*>()) {
    if (!widget->isVisibleTo(content)) continue;
    const QRect area(widget->mapTo(content, QPoint(0, 0)), widget->size());
    EXPECT_TRUE(reachable.contains(area)) << widget->objectName().toStdString();
    ++widgets;
  }
  EXPECT_GT(widgets, 100);
  scroll->horizontalScrollBar()->setValue(scroll->horizontalScrollBar()->maximum());
  scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
  auto* traffic = Child<QWidget>(&form, "ShowTraffic");
  const QRect corner(traffic->mapTo(scroll->viewport(), QPoint(0, 0)), traffic->size());
  EXPECT_TRUE(scroll->viewport()->rect().contains(corner)) << "the bottom right corner";

  form.FitToScreen(QRect(0, 0, 1280, 800));
  QApplication::processEvents();
  EXPECT_EQ(form.size(), designed);
  EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
  EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
}

}  // namespace
}  // namespace vkp::app::test

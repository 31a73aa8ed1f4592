// The status strip, the "Журнал" and "Обмен" panels.
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

#include "GuiTest.h"
#include "LogPanel.h"

namespace vkp::app::test {
namespace {

// Looks up tool buttons and status labels by object name on the window under test; Status returns
// the label's current text.
class StatusTest : public WindowTest {
 protected:
  QToolButton* Button(const char* name) { return Child<QToolButton>(&Window(), name); }
  QString Status(const char* name) { return Child<QLabel>(&Window(), name)->text(); }
};

TEST_F(StatusTest, TheStripNamesTheMeterAndTheLastOperation) {
  TMainForm& form = Window();
  EXPECT_FALSE(form.JournalPanel()->isVisible());
  EXPECT_FALSE(form.TrafficPanel()->isVisible());
  Click(Button("mxFSB_Read"));
  const QString address = Child<QLineEdit>(&form, "mxFFE_BusAddr")->text();
  const QString meter = Status("StatusMeter");
  EXPECT_TRUE(meter.startsWith("VKP-ZRN v1.23")) << meter.toStdString();
  EXPECT_TRUE(meter.contains("зав. № " + Child<QLineEdit>(&form, "EDevNum")->text()));
  EXPECT_TRUE(meter.contains(Child<QLabel>(&form, "L_POver")->text()));
  // The meter field ends with the connection: port, speed and the address shown in the window.
  EXPECT_TRUE(meter.endsWith("sim, 57600 бит/с, адрес " + address)) << meter.toStdString();
  // "Прочитано" followed by an HH:MM:SS time and nothing else.
  const QRegularExpression read("^Прочитано \\d\\d:\\d\\d:\\d\\d$");
  EXPECT_TRUE(read.match(Status("StatusOperation")).hasMatch())
      << Status("StatusOperation").toStdString();

  Click(Button("mxFSB_ReadToFile"));
  const QString saved = Status("StatusOperation");
  EXPECT_TRUE(saved.startsWith("Прочитано в файл ")) << saved.toStdString();
  // The saved file's path is whatever follows ", сохранено в " in the status text.
  const QString path = saved.section(", сохранено в ", 1);
  EXPECT_TRUE(QFile::exists(path)) << saved.toStdString();

  meter_->ArmFault(sim::Fault::kSilence);
  form.Operations().Dlx1204().SetRepeatCount(1);
  // Each error box is answered with Ok, so the click on the button can return.
  ModalAnswerer answerer([](QWidget* dialog, int) { Press(dialog, QMessageBox::Ok); });
  Click(Button("mxFSB_TimeWrite"));
  EXPECT_TRUE(Status("StatusOperation").startsWith("Синхронизация часов: ошибка "));
  EXPECT_TRUE(Status("StatusMeter").startsWith("VKP-ZRN v1.23"));  // the last meter talked to
}

TEST_F(StatusTest, TheJournalListsTheOperationsAndTheTrafficPanelEveryFrame) {
  TMainForm& form = Window();
  Click(Button("mxFSB_Read"));
  meter_->ArmFault(sim::Fault::kSilence);
  form.Operations().Dlx1204().SetRepeatCount(1);
  ModalAnswerer answerer([](QWidget* dialog, int) { Press(dialog, QMessageBox::Ok); });
  Click(Button("mxFSB_Read"));

  Click(Child<QPushButton>(&form, "ShowJournal"));
  EXPECT_TRUE(form.JournalPanel()->isVisible());
  const QStringList journal = form.JournalPanel()->Text().split('\n');
  // Each journal line begins with an HH:MM:SS time and two spaces.
  const QString time = "\\d\\d:\\d\\d:\\d\\d  ";
  // First the successful read, then the read against the silenced meter: start, error message,
  // end.
  const QStringList expected = {
      "Чтение: начато, sim, 57600 бит/с, адрес \\d+",
      "Прочитано",
      "Чтение: начато, sim, 57600 бит/с, адрес \\d+",
      "Ошибка: Неверный идентификатор прибора \"\"\\.  Нет ответа от прибора: sim, .*",
      "Чтение: ошибка",
  };
  ASSERT_EQ(journal.size(), expected.size()) << form.JournalPanel()->Text().toStdString();
  for (int i = 0; i < expected.size(); ++i) {
    EXPECT_TRUE(QRegularExpression("^" + time + expected[i] + "$").match(journal[i]).hasMatch())
        << journal[i].toStdString();
  }

  Click(Child<QPushButton>(&form, "ShowTraffic"));
  QTest::qWait(10);  // the frames are queued to the panel
  const QStringList frames = form.TrafficPanel()->Text().split('\n');
  // The good Read: identifier request and reply, five blocks; then the unanswered request.
  ASSERT_EQ(frames.size(), 2 + 2 * 5 + 1) << form.TrafficPanel()->Text().toStdString();
  const QString ms = "^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d ";
  // The first frame is a transmitted request of four hex bytes, with 11 as the second.
  EXPECT_TRUE(QRegularExpression(ms + "TX [0-9A-F]{2} 11 [0-9A-F]{2} [0-9A-F]{2}$")
                  .match(frames[0])
                  .hasMatch())
      << frames[0].toStdString();
  EXPECT_TRUE(QRegularExpression(ms + "RX [0-9A-F]{2} 11 ").match(frames[1]).hasMatch());
  // The unanswered request at the end repeats the first frame byte for byte; only the timestamp
  // differs.
  EXPECT_EQ(frames.back().section(' ', 1), frames[0].section(' ', 1));

  const QString file = PathText(Folder() / "traffic.txt");
  EXPECT_TRUE(form.TrafficPanel()->SaveTo(file));
  QFile saved(file);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  // The saved file holds the panel's text followed by one newline.
  EXPECT_EQ(QString::fromUtf8(saved.readAll()), form.TrafficPanel()->Text() + "\n");
}

}  // namespace
}  // namespace vkp::app::test

// The connection group stores every change in settings.ini at once.
#include <QMessageBox>
#include <QTest>
#include <fstream>

#include "GuiTest.h"
#include "PortList.h"

namespace vkp::app::test {
namespace {

using SettingsTest = WindowTest;

TEST_F(SettingsTest, EachChangeIsStoredAtOnce) {
  TMainForm& form = Window(QString());
  auto* port = Child<QComboBox>(&form, "mxFCB_ComPort");
  auto* speed = Child<QComboBox>(&form, "mxFCB_Speed");
  auto* address = Child<QLineEdit>(&form, "mxFFE_BusAddr");

  Pick(speed, "115200");
  EXPECT_EQ(Stored("PvxComPortSpeed"), "2");
  Retype(address, "17");
  EXPECT_EQ(Stored("PvxBusAddr"), "17");
  // Only an address 0..127 is stored; anything else is framed in red and left unstored
  // (typing 200 stores 2 and 20 on the way).
  for (auto [typed, stored] : {std::pair{"", "17"}, std::pair{"200", "20"}}) {
    Retype(address, typed);
    EXPECT_EQ(address->text(), typed);
    EXPECT_TRUE(address->property(kInvalidProperty).toBool()) << typed;
    EXPECT_EQ(Stored("PvxBusAddr"), stored);
  }
  Retype(address, "1-2,7");  // '-' and the separator refused
  EXPECT_EQ(address->text(), "127");
  EXPECT_FALSE(address->property(kInvalidProperty).toBool());
  EXPECT_EQ(Stored("PvxBusAddr"), "127");

  // The keyboard walks over the items between the port shown and "sim", storing each; a named
  // port then leaves the number of the last numbered one passed (Windows lists COM1..COM16).
  int passed_number = 0;
  for (int i = port->currentIndex() + 1; i < port->findText("sim"); ++i) {
    if (const int n = ComPortNumber(PortNameOfItem(port->itemText(i))); n > 0) passed_number = n;
  }
  Pick(port, "sim");
  EXPECT_EQ(Stored("PvxPortName"), "sim");
  EXPECT_EQ(Stored("PvxComPort"), passed_number > 0 ? std::to_string(passed_number) : "");

  // A numbered port typed into the list is stored as its number; the name key is emptied.
  port->lineEdit()->selectAll();
  port->setFocus();
  Type(port->lineEdit(), ComPortName(12));
  QTest::keyClick(port->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(Stored("PvxComPort"), "12");
  EXPECT_EQ(Stored("PvxPortName"), "");

  port->lineEdit()->selectAll();
  Type(port->lineEdit(), "tcp://10.0.0.7:4001");
  QTest::keyClick(port->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(Stored("PvxPortName"), "tcp://10.0.0.7:4001");
  EXPECT_EQ(Stored("PvxComPort"), "12");

  // The next start shows what was stored.
  DestroyWindow();
  TMainForm& again = Window(QString());
  EXPECT_EQ(Child<QComboBox>(&again, "mxFCB_ComPort")->currentText(), "tcp://10.0.0.7:4001");
  EXPECT_EQ(Child<QComboBox>(&again, "mxFCB_Speed")->currentText(), "115200");
  EXPECT_EQ(Child<QLineEdit>(&again, "mxFFE_BusAddr")->text(), "127");
  EXPECT_EQ(again.Connection().port_name, "tcp://10.0.0.7:4001");
  EXPECT_EQ(again.Connection().baud_rate, 115200u);
  EXPECT_EQ(again.Connection().address, 127);
}

TEST_F(SettingsTest, PreselectedPortIsNotStored) {
  WriteSettings("[Global]\nPvxComPort=3\n");
  TMainForm& form = Window("sim");
  EXPECT_EQ(Child<QComboBox>(&form, "mxFCB_ComPort")->currentText(), "sim");
  EXPECT_EQ(form.Connection().port_name, "sim");
  EXPECT_EQ(Stored("PvxComPort"), "3");
  EXPECT_EQ(Stored("PvxPortName"), "");
}

TEST_F(SettingsTest, UnwritableSettingsFileIsReportedAndTheWindowGoesOn) {
  // The settings file's folder cannot be made: a file stands where it should be.
  std::ofstream(Folder() / "blocked") << "x";
  TMainForm::Options options;
  options.locations.settings_file = Folder() / "blocked" / "settings.ini";
  options.locations.data_folder = DataFolder();
  TMainForm form(options);
  form.show();
  ModalAnswerer answerer([](QWidget* dialog, int) { Press(dialog, QMessageBox::Ok); });
  Pick(Child<QComboBox>(&form, "mxFCB_Speed"), "9600");
  ASSERT_EQ(answerer.Seen().size(), 1u);
  const QString path = PathText(options.locations.settings_file);
  EXPECT_TRUE(answerer.Seen()[0].endsWith("|Unable to write to " + path));
  EXPECT_EQ(Child<QComboBox>(&form, "mxFCB_Speed")->currentText(), "9600");
}

}  // namespace
}  // namespace vkp::app::test

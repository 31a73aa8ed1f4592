// The port list of the connection group.
#include <QTest>
#include <fstream>

#include "GuiTest.h"
#include "PortList.h"

namespace vkp::app::test {
namespace {

namespace fs = std::filesystem;

// Builds fake dev and sys folders in a temporary directory and lists the serial devices found in
// them.
TEST(PortListTest, SerialDevicesPresentAreListed) {
#ifdef Q_OS_WIN
  GTEST_SKIP() << "device folders are listed on Linux only";
#endif
  QTemporaryDir dir;
  const fs::path dev = fs::path(dir.path().toStdString()) / "dev";
  const fs::path sys = fs::path(dir.path().toStdString()) / "sys";
  fs::create_directories(dev / "serial" / "by-id");
  // Of these names, only ttyS*, ttyUSB* and ttyACM* devices are expected in the list; tty1, null
  // and ttyprintk are left out, and ttyS1 is also dropped because its sys type is 0.
  for (const char* name : {"ttyS0", "ttyS1", "ttyUSB0", "ttyACM1", "tty1", "null", "ttyprintk"}) {
    std::ofstream(dev / name) << "";
  }
  std::ofstream(dev / "serial" / "by-id" / "usb-FTDI_FT232R-if00-port0") << "";
  // ttyS0 has a UART behind it (type 4), ttyS1 none (type 0).
  for (const auto& [name, type] : {std::pair{"ttyS0", "4\n"}, std::pair{"ttyS1", "0\n"}}) {
    fs::create_directories(sys / name);
    std::ofstream(sys / name / "type") << type;
  }
  const QString d = QString::fromStdString(dev.string());
  // The expected list has the device files by name first, followed by the serial/by-id link.
  EXPECT_EQ(SerialDevicesPresent(dev, sys),
            QStringList({d + "/ttyACM1", d + "/ttyS0", d + "/ttyUSB0",
                         d + "/serial/by-id/usb-FTDI_FT232R-if00-port0"}));
  // A dev folder that does not exist yields an empty list, not an error.
  EXPECT_TRUE(SerialDevicesPresent(dev / "missing", sys).isEmpty());
}

TEST(PortListTest, NumberedPortsAndExtraEntries) {
  // Names and numbers round-trip for COM1 to COM16; 17, "sim" and the empty string all give 0.
  for (int n : {1, 9, 10, 16}) {
    EXPECT_EQ(ComPortNumber(ComPortName(n)), n);
  }
  EXPECT_EQ(ComPortNumber("sim"), 0);
  EXPECT_EQ(ComPortNumber(ComPortName(17)), 0);
  EXPECT_EQ(ComPortNumber(""), 0);
  const QStringList items = PortItems();
  EXPECT_TRUE(items.contains("sim"));
  EXPECT_TRUE(items.filter("tcp://").size() == 1);
#ifdef Q_OS_WIN
  EXPECT_EQ(items.front(), "COM1");
  EXPECT_EQ(items.indexOf("COM16"), 15);
#endif
}

// The port list heads the serial devices with a heading that cannot be chosen (on Windows the
// list is the numbered ports alone).
TEST_F(WindowTest, PortListOpensWithAHeadingThatCannotBeChosen) {
  auto* port = Child<QComboBox>(&Window(QString()), "mxFCB_ComPort");
#ifdef Q_OS_WIN
  EXPECT_EQ(port->itemText(0), "COM1");
#else
  EXPECT_EQ(port->itemText(0),
            SerialDevicesPresent().isEmpty() ? kNoSerialPorts : kSerialPortsHeading);
  // The heading's model item lacks Qt::ItemIsEnabled, so it cannot be chosen.
  EXPECT_FALSE(port->model()->flags(port->model()->index(0, 0)) & Qt::ItemIsEnabled);
  // "sim" is the item just before the last.
  EXPECT_EQ(port->findText("sim"), port->count() - 2);
  Pick(port, "sim");
  EXPECT_EQ(port->currentText(), "sim");
  // Up from the first device (or the extras) never lands on the heading.
  for (int i = 0; i < port->count(); ++i)
    QTest::keyClick(port, Qt::Key_Up);
  EXPECT_NE(port->currentIndex(), 0);
  EXPECT_NE(port->currentText(), port->itemText(0));
#endif
}

TEST(PortListTest, PortsPresentReadUnderTheirFriendlyNamesBesideCom1ToCom16) {
  const std::map<int, QString> present = {
      {3, "Communications Port (COM3)"},
      {7, "USB Serial Port (COM7)"},
      {23, "Silicon Labs CP210x USB to UART Bridge (COM23)"},
      {5, ""},              // announced by its driver only
      {9, "Prolific USB"},  // a friendly name without the port
  };
  // COM1 to COM16 are always listed, and a present port above 16 (COM23) is appended after them,
  // giving 17 items.
  const QStringList items = NumberedPortItems(present);
  ASSERT_EQ(items.size(), 17);
  EXPECT_EQ(items[0], "COM1");
  EXPECT_EQ(items[2], "Communications Port (COM3)");
  // A port with an empty friendly name stays bare, while a name lacking the port (COM9) gets "
  // (COM9)" appended.
  EXPECT_EQ(items[4], "COM5");
  EXPECT_EQ(items[6], "USB Serial Port (COM7)");
  EXPECT_EQ(items[8], "Prolific USB (COM9)");
  EXPECT_EQ(items[15], "COM16");
  EXPECT_EQ(items[16], "Silicon Labs CP210x USB to UART Bridge (COM23)");
  for (int n = 1; n <= kComPortCount; ++n) {
    EXPECT_EQ(PortNameOfItem(items[n - 1]), QString("COM%1").arg(n));
  }
  EXPECT_EQ(PortNameOfItem(items[16]), "COM23");
}

TEST(PortListTest, PortNameOfAnItem) {
  // A trailing "(COMn)" after trimming yields the upper-case name, and a bare " COM4 " is trimmed;
  // text with anything after the parenthesis, or "(COM)" with no digits, is returned unchanged.
  const std::pair<QString, QString> cases[] = {
      {"USB Serial Port (COM7)", "COM7"},
      {"USB Serial Port (com12) ", "COM12"},
      {" COM4 ", "COM4"},
      {"sim", "sim"},
      {"tcp://127.0.0.1:502", "tcp://127.0.0.1:502"},
      {"/dev/ttyUSB0", "/dev/ttyUSB0"},
      {"Port (COM7) spare", "Port (COM7) spare"},
      {"(COM)", "(COM)"},
  };
  for (const auto& [item, name] : cases) {
    EXPECT_EQ(PortNameOfItem(item), name) << item.toStdString();
  }
}

}  // namespace
}  // namespace vkp::app::test

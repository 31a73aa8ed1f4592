// The port list of the connection group.
#include <QTest>
#include <fstream>

#include "GuiTest.h"
#include "PortList.h"

namespace vkp::app::test {
namespace {

namespace fs = std::filesystem;

TEST(PortListTest, SerialDevicesPresentAreListed) {
  QTemporaryDir dir;
  const fs::path dev = fs::path(dir.path().toStdString()) / "dev";
  const fs::path sys = fs::path(dir.path().toStdString()) / "sys";
  fs::create_directories(dev / "serial" / "by-id");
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
  EXPECT_EQ(SerialDevicesPresent(dev, sys),
            QStringList({d + "/ttyACM1", d + "/ttyS0", d + "/ttyUSB0",
                         d + "/serial/by-id/usb-FTDI_FT232R-if00-port0"}));
  EXPECT_TRUE(SerialDevicesPresent(dev / "missing", sys).isEmpty());
}

TEST(PortListTest, NumberedPortsAndExtraEntries) {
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
  EXPECT_FALSE(port->model()->flags(port->model()->index(0, 0)) & Qt::ItemIsEnabled);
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

}  // namespace
}  // namespace vkp::app::test

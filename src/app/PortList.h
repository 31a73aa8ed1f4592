// The port names the connection group offers, and how a name maps to the stored port number.
#pragma once

#include <QComboBox>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <map>

namespace vkp::app {

// The built-in simulated meter and an example of a serial-to-Ethernet gateway.
inline constexpr const char* kSimPortName = "sim";
inline constexpr const char* kTcpPortExample = "tcp://127.0.0.1:502";
inline constexpr int kComPortCount = 16;

// The name of port number n (1..16): "COMn" on Windows, "/dev/ttyS<n-1>" elsewhere (the same
// physical port), so that "PvxComPort" means the same on both.
QString ComPortName(int number);
// The port number of a name ComPortName gives (1..16), 0 for any other name.
int ComPortNumber(const QString& name);

// Serial devices present under dev (ttyS ports with a UART behind them, ttyUSB*, ttyACM*,
// then the links of dev/serial/by-id), sorted; sys is the matching /sys/class/tty folder.
QStringList SerialDevicesPresent(const std::filesystem::path& dev = "/dev",
                                 const std::filesystem::path& sys = "/sys/class/tty");

// The heading of the serial devices in the port list (not on Windows, whose list is the
// numbered ports alone), and its text when there are none.
inline constexpr const char* kSerialPortsHeading = "Последовательные порты";
inline constexpr const char* kNoSerialPorts = "Последовательные порты не найдены";

// Fills the port combo: on Windows PortItems(); elsewhere a heading that cannot be chosen, the
// serial devices present, a separator, then the extra entries.
void FillPortCombo(QComboBox* combo);

// The numbered ports as the list shows them: COM1..COM16 and every port present (number ->
// its friendly name, or "" when it has none), in order of number. A present port reads as its
// friendly name with the port in brackets, as Windows shows it: "USB Serial Port (COM7)".
QStringList NumberedPortItems(const std::map<int, QString>& present);

// The port an item of the list names: "COM7" for "USB Serial Port (COM7)", the trimmed text
// of any other item (a typed name, a device path, "sim").
QString PortNameOfItem(const QString& item);

#ifdef Q_OS_WIN
// The COM ports of this PC with their friendly names, read as Windows' own tools do: the
// devices of the Ports class (SetupAPI) and HARDWARE\DEVICEMAP\SERIALCOMM.
std::map<int, QString> ComPortsPresent();
#endif

// The items of the port combo: the numbered ports on Windows, the serial devices present
// elsewhere; then the simulated meter and the TCP example.
QStringList PortItems();

}  // namespace vkp::app

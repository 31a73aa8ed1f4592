/*
 * Builds the entries of the connection group's port combo and maps port names to the stored port
 * number. On Linux, SerialDevicesPresent lists the device folder through Entries and keeps only
 * serial devices. On Windows, NumberedPortItems merges the present ports with COM1..COM16.
 * PortNameOfItem turns any shown item back into the bare port name.
 */
#include "PortList.h"

#include <QStandardItemModel>
#include <algorithm>
#include <fstream>
#include <string>
#include <system_error>

namespace vkp::app {
namespace fs = std::filesystem;

namespace {

bool StartsWith(const std::string& text, const char* prefix) {
  // rfind starting at position 0 can only match at the very start, so this is a prefix test.
  return text.rfind(prefix, 0) == 0;
}

// A ttyS port exists on every PC whether or not a UART stands behind it; the kernel's port
// type is 0 (unknown) when none does.
bool HasUart(const fs::path& sys, const std::string& name) {
  std::ifstream type(sys / name / "type");
  int value = 0;
  // A missing or unreadable type file fails the extraction, so such a ttyS port counts as having
  // no UART and is left out.
  return static_cast<bool>(type >> value) && value != 0;
}

std::vector<std::string> Entries(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // The error_code form makes a missing folder, such as a system without /dev/serial/by-id, give
  // an empty list instead of throwing. An error partway through stops the loop and keeps the names
  // already gathered.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

QString ComPortName(int number) {
#ifdef Q_OS_WIN
  return QString("COM%1").arg(number);
#else
  // Port 1 becomes ttyS0, so only /dev/ttyS0../dev/ttyS15 map back to a number here.
  return QString("/dev/ttyS%1").arg(number - 1);
#endif
}

int ComPortNumber(const QString& name) {
  for (int n = 1; n <= kComPortCount; ++n) {
    if (name.compare(ComPortName(n), Qt::CaseInsensitive) == 0) return n;
  }
  return 0;
}

QStringList SerialDevicesPresent(const fs::path& dev, const fs::path& sys) {
  QStringList result;
  for (const std::string& name : Entries(dev)) {
    // Only ttyS names need the UART check; ttyUSB and ttyACM devices exist only when hardware is
    // attached.
    const bool uart = StartsWith(name, "ttyS") && HasUart(sys, name);
    if (uart || StartsWith(name, "ttyUSB") || StartsWith(name, "ttyACM")) {
      result << QString::fromStdString((dev / name).string());
    }
  }
  for (const std::string& name : Entries(dev / "serial" / "by-id")) {
    result << QString::fromStdString((dev / "serial" / "by-id" / name).string());
  }
  return result;
}

QStringList NumberedPortItems(const std::map<int, QString>& present) {
  std::map<int, QString> ports = present;
  for (int n = 1; n <= kComPortCount; ++n)
    ports.emplace(n, QString());
  QStringList items;
  for (const auto& [number, friendly] : ports) {
    const QString port = QString("COM%1").arg(number);
    if (friendly.trimmed().isEmpty()) {
      items << port;
    } else if (PortNameOfItem(friendly).compare(port, Qt::CaseInsensitive) == 0) {
      items << friendly.trimmed();
    } else {
      items << QString("%1 (%2)").arg(friendly.trimmed(), port);
    }
  }
  return items;
}

QString PortNameOfItem(const QString& item) {
  QString text = item.trimmed();
  const qsizetype open = text.lastIndexOf('(');
  if (open < 0 || !text.endsWith(')')) return text;
  const QString inside = text.mid(open + 1, text.size() - open - 2).trimmed().toUpper();
  bool number = false;
  inside.mid(3).toUInt(&number);
  // Example: " USB Serial Port (com7)" gives inside "COM7", and mid(3) parses "7", so the result
  // is "COM7". "Port (COM)" fails the parse and returns the text unchanged. The && order ensures
  // inside[3] is read only once mid(3) was non-empty.
  return inside.startsWith("COM") && number && inside[3].isDigit() ? inside : text;
}

QStringList PortItems() {
  QStringList items;
#ifdef Q_OS_WIN
  items = NumberedPortItems(ComPortsPresent());
#else
  items = SerialDevicesPresent();
#endif
  items << kSimPortName << kTcpPortExample;
  return items;
}

void FillPortCombo(QComboBox* combo) {
#ifdef Q_OS_WIN
  combo->addItems(PortItems());
#else
  const QStringList devices = SerialDevicesPresent();
  combo->addItem(devices.isEmpty() ? kNoSerialPorts : kSerialPortsHeading);
  if (auto* model = qobject_cast<QStandardItemModel*>(combo->model())) {
    QStandardItem* heading = model->item(0);
    // The heading stays visible but cannot be chosen. The cast guard skips styling when the combo
    // uses another model.
    heading->setFlags(heading->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
    QFont bold = combo->font();
    bold.setBold(true);
    heading->setFont(bold);
  }
  combo->addItems(devices);
  combo->insertSeparator(combo->count());
  combo->addItems({kSimPortName, kTcpPortExample});
#endif
}

}  // namespace vkp::app

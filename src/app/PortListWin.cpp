// The COM ports of a Windows PC: the devices of the Ports class with their friendly names
// (Device Manager's list) and the ports the serial drivers announce in SERIALCOMM.
#include <windows.h>
// windows.h first
#include <initguid.h>
// initguid.h before devguid.h: it defines GUID_DEVCLASS_PORTS here
#include <devguid.h>
#include <setupapi.h>

#include "PortList.h"

namespace vkp::app {
namespace {

// The number of "COM7", 0 for any other name.
int NumberOfPort(const QString& name) {
  const QString port = PortNameOfItem(QString("(%1)").arg(name.trimmed()));
  bool ok = false;
  const int number = port.startsWith("COM") ? port.mid(3).toInt(&ok) : 0;
  return ok && number > 0 && number <= 255 ? number : 0;
}

// A REG_SZ value of an open key, "" when missing or of another type.
QString StringValue(HKEY key, const wchar_t* name) {
  wchar_t text[256] = {};
  DWORD size = sizeof(text) - sizeof(wchar_t);
  DWORD type = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) !=
          ERROR_SUCCESS ||
      type != REG_SZ) {
    return QString();
  }
  return QString::fromWCharArray(text);
}

void AddDevicesOfPortsClass(std::map<int, QString>& ports) {
  HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
  if (set == INVALID_HANDLE_VALUE) return;
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof(device);
  for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &device); ++i) {
    HKEY key = SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) continue;
    const int number = NumberOfPort(StringValue(key, L"PortName"));
    RegCloseKey(key);
    if (number == 0) continue;  // a printer port (LPT) or a port without a name
    wchar_t friendly[256] = {};
    DWORD type = 0;
    if (SetupDiGetDeviceRegistryPropertyW(set, &device, SPDRP_FRIENDLYNAME, &type,
                                          reinterpret_cast<BYTE*>(friendly),
                                          sizeof(friendly) - sizeof(wchar_t), nullptr) &&
        type == REG_SZ) {
      ports[number] = QString::fromWCharArray(friendly);
    } else {
      ports.emplace(number, QString());
    }
  }
  SetupDiDestroyDeviceInfoList(set);
}

void AddSerialCommPorts(std::map<int, QString>& ports) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
      ERROR_SUCCESS) {
    return;
  }
  for (DWORD i = 0;; ++i) {
    wchar_t name[256] = {};
    DWORD name_size = 255;
    wchar_t data[64] = {};
    DWORD data_size = sizeof(data) - sizeof(wchar_t);
    DWORD type = 0;
    const LONG status = RegEnumValueW(key, i, name, &name_size, nullptr, &type,
                                      reinterpret_cast<BYTE*>(data), &data_size);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS || type != REG_SZ) continue;
    if (const int number = NumberOfPort(QString::fromWCharArray(data)); number > 0) {
      ports.emplace(number, QString());
    }
  }
  RegCloseKey(key);
}

}  // namespace

std::map<int, QString> ComPortsPresent() {
  std::map<int, QString> ports;
  AddDevicesOfPortsClass(ports);
  AddSerialCommPorts(ports);
  return ports;
}

}  // namespace vkp::app

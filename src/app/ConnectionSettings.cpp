// The connection group's settings: loaded at start, stored in settings.ini at every change.
#include <QCoreApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <cmath>
#include <limits>

#include "MainForm.h"
#include "PortList.h"
#include "Settings.h"
#include "Widgets.h"

namespace vkp::app {

using config::kSettingsSection;

void TMainForm::LoadConnectionSettings(const config::AppSettings& settings, const QString& port) {
  const QString stored_name =
      QString::fromStdString(ini_.ReadString(kSettingsSection, kKeyPortName, ""));
  if (!port.isEmpty()) {
    SelectPort(port);
  } else if (!stored_name.isEmpty()) {
    SelectPort(stored_name);
  } else if (settings.com_port >= 1 && settings.com_port <= kComPortCount) {
    SelectPort(ComPortName(settings.com_port));
  } else {
    SelectPort(QString());  // no port selected: operations report that it does not open
  }
  stored_port_ = PortNameOfItem(port_combo_->currentText());
  const bool valid_speed = config::SpeedOfIndex(settings.speed_index).has_value();
  speed_combo_->setCurrentIndex(valid_speed ? settings.speed_index : -1);
  bus_addr_.SetValue(settings.bus_addr);
  stored_bus_addr_ = bus_addr_.Text();

  connect(port_combo_, &QComboBox::activated, this, &TMainForm::mxFCB_ComPortChange);
  connect(port_combo_->lineEdit(), &QLineEdit::editingFinished, this,
          &TMainForm::mxFCB_ComPortChange);
  connect(speed_combo_, &QComboBox::activated, this, &TMainForm::mxFCB_SpeedChange);
}

// A port is found by its name also where the list shows it under its friendly name.
void TMainForm::SelectPort(const QString& name) {
  int index = -1;
  for (int i = 0; !name.isEmpty() && i < port_combo_->count() && index < 0; ++i) {
    if (PortNameOfItem(port_combo_->itemText(i)).compare(name.trimmed(), Qt::CaseInsensitive) == 0)
      index = i;
  }
  port_combo_->setCurrentIndex(index);
  if (index < 0) port_combo_->setEditText(name);
}

ops::ConnectionSettings TMainForm::Connection() const {
  ops::ConnectionSettings settings;
  settings.port_name = PortNameOfItem(port_combo_->currentText()).toStdString();
  settings.baud_rate = ops::BaudOfSpeedIndex(speed_combo_->currentIndex());
  // The text as typed, not limited to the range: an address outside 0..127 is refused.
  settings.address = bus_addr_.Number().value_or(std::numeric_limits<double>::quiet_NaN());
  return settings;
}

// A settings file that cannot be written: "Unable to write to <path>"; the window goes on.
bool TMainForm::Stored(bool written) {
  if (!written) {
    QMessageBox::critical(this, QCoreApplication::applicationName(),
                          ToQ(config::UnableToWriteMessage(ini_)));
  }
  return written;
}

bool TMainForm::Store(std::string_view key, int value) {
  return Stored(ini_.WriteInteger(kSettingsSection, key, value));
}

bool TMainForm::StoreString(std::string_view key, const QString& value) {
  return Stored(ini_.WriteString(kSettingsSection, key, value.toStdString()));
}

// A numbered port is stored as "PvxComPort" = its number; any other name under kKeyPortName,
// which stays empty while a numbered port is chosen.
void TMainForm::mxFCB_ComPortChange() {
  const QString name = PortNameOfItem(port_combo_->currentText());
  if (name == stored_port_) return;
  const int number = ComPortNumber(name);
  bool stored = false;
  if (number > 0) {
    const bool named = !ini_.ReadString(kSettingsSection, kKeyPortName, "").empty();
    stored = Store(config::kKeyComPort, number) && (!named || StoreString(kKeyPortName, ""));
  } else {
    stored = StoreString(kKeyPortName, name);
  }
  if (stored) stored_port_ = name;
}

void TMainForm::mxFCB_SpeedChange() {
  Store(config::kKeyComPortSpeed, speed_combo_->currentIndex());
}

void TMainForm::mxFFE_BusAddrChange() {
  if (bus_addr_.Text() == stored_bus_addr_ || !bus_addr_.Valid()) return;
  stored_bus_addr_ = bus_addr_.Text();
  Store(config::kKeyBusAddr, static_cast<int>(std::lround(bus_addr_.Value())));
}

}  // namespace vkp::app

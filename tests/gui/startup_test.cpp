// The main window at start: caption, groups, buttons, disabled controls, connection settings.
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QToolButton>

#include "GuiTest.h"
#include "PortList.h"

namespace vkp::app::test {
namespace {

// The application name the window is expected to carry; the window title is the same text with a
// trailing "*", and the first test checks both.
const QString kCaption = "Конфигурация ВКП-ЗРН v 0.60 от 27.05.2014";

// One expected group box: its title, with the surrounding spaces the titles carry, and its
// geometry relative to the "Panel" widget.
struct Group {
  const char* caption;
  QRect rect;
};

// Returns the first group box anywhere under root whose title matches exactly, spaces included,
// and whose direct parent is named "Panel". A box nested inside another widget is skipped even if
// its title matches. Returns nullptr when none is found.
QGroupBox* GroupByTitle(QWidget* root, const QString& title) {
  for (QGroupBox* group : root->findChildren<QGroupBox*>()) {
    if (group->title() == title && group->parentWidget()->objectName() == "Panel") return group;
  }
  return nullptr;
}

// The buttons of the operations group.
QStringList ButtonNames(QWidget* root) {
  // Collects the object names of the tool buttons inside every group titled " Операции ", in the
  // order findChildren yields them. The tests compare this list against the designed order, so
  // that order matters.
  QStringList names;
  for (QGroupBox* group : root->findChildren<QGroupBox*>()) {
    if (group->title() != " Операции ") continue;
    for (QToolButton* button : group->findChildren<QToolButton*>())
      names << button->objectName();
  }
  return names;
}

using StartUpTest = WindowTest;

TEST_F(StartUpTest, CaptionSizeAndGroupsAsDesigned) {
  TMainForm& form = Window();
  EXPECT_EQ(form.windowTitle(), kCaption + "*");
  EXPECT_EQ(QCoreApplication::applicationName(), kCaption);  // the title keeps no "*"
  // The groups' panel as designed; the status strip lies below it.
  EXPECT_EQ(Child<QWidget>(&form, "Panel")->geometry(), QRect(0, 0, 1006, 552));
  // The status strip starts exactly where the 552-pixel panel ends, so the window's height is the
  // panel's plus kStatusHeight.
  EXPECT_EQ(Child<QWidget>(&form, "StatusArea")->geometry().top(), 552);
  EXPECT_EQ(form.size(), QSize(1006, 552 + kStatusHeight));
  const Group groups[] = {
      {" Связь ", QRect(16, 8, 129, 129)},
      {" Операции ", QRect(16, 144, 129, 361)},
      {" Основные настройки ", QRect(152, 8, 233, 537)},
      {" Каналы расхода ", QRect(392, 8, 601, 225)},
      {" Каналы и датчики давления ", QRect(392, 240, 601, 169)},
      {" Температуры ", QRect(392, 416, 601, 129)},
  };
  for (const Group& g : groups) {
    QGroupBox* group = GroupByTitle(&form, g.caption);
    // ASSERT rather than EXPECT, because the next line would dereference a null group.
    ASSERT_NE(group, nullptr) << g.caption;
    EXPECT_EQ(group->geometry(), g.rect) << g.caption;
  }
  auto* version = Child<QLabel>(&form, "L_POver");
  // The label sits in its own frame; the frame's geometry is checked, not the label's.
  EXPECT_EQ(version->parentWidget()->geometry(), QRect(16, 510, 129, 33));
  EXPECT_EQ(version->text(), "Версия ПО: ");
}

TEST_F(StartUpTest, SixOperationButtonsWithEmptyPlacesOfTheServiceButtons) {
  TMainForm& form = Window();
  EXPECT_EQ(ButtonNames(&form),
            QStringList({"mxFSB_Read", "mxFSB_Write", "mxFSB_ReadToFile", "mxFSB_WriteFromFile",
                         "mxFSB_ResetIntegrators", "mxFSB_TimeWrite"}));
  const std::pair<const char*, const char*> captions[] = {
      {"mxFSB_Read", "Прочитать"},
      {"mxFSB_Write", "Записать"},
      {"mxFSB_ReadToFile", "Прочитать\nв файл"},
      {"mxFSB_WriteFromFile", "Записать \n из файла"},
      {"mxFSB_ResetIntegrators", "Сбросить архив \n и интеграторы"},
      {"mxFSB_TimeWrite", "Синхронизировать \n часы "},
  };
  // The captions as designed; '&' marks a mnemonic and is not shown.
  for (const auto& [name, caption] : captions) {
    EXPECT_EQ(Child<QToolButton>(&form, name)->text().remove('&'), caption) << name;
  }
  // Slots 4 and 7 of the column stay empty.
  const int write_from_file = Child<QToolButton>(&form, "mxFSB_WriteFromFile")->y();
  const int reset = Child<QToolButton>(&form, "mxFSB_ResetIntegrators")->y();
  // An empty slot between two buttons doubles the gap. For example, if "Прочитать в файл" is at
  // y=96 and "Записать из файла" is at y=144, the pitch is 48 and the reset button must be at
  // y=240.
  EXPECT_EQ(reset - write_from_file,
            2 * (write_from_file - Child<QToolButton>(&form, "mxFSB_ReadToFile")->y()));
}

TEST_F(StartUpTest, ServiceModeKeepsTheCalibrationAndSerialNumberButtons) {
  WriteSettings("[Global]\nServiceMode=1\n");
  TMainForm& form = Window();
  // ServiceMode=1 adds the calibration and serial-number buttons to the six ordinary ones.
  EXPECT_EQ(ButtonNames(&form).size(), 8);
  EXPECT_EQ(Child<QToolButton>(&form, "mxFSB_clb")->text().remove('&'),
            "Калибровка \n каналов T, P");
  EXPECT_EQ(Child<QToolButton>(&form, "BPvx31d")->text().remove('&'), "Зав. № ВКП-З");
}

TEST_F(StartUpTest, EveryEditorControlHasItsWidgetAndTheNineAreDisabled) {
  TMainForm& form = Window();
  // Each control of the editor model must have a widget with the same object name, and that
  // widget's enabled state must follow the model.
  for (const editor::Control* control : form.Editor().Controls()) {
    auto* widget = form.findChild<QWidget*>(QString::fromStdString(control->Name()));
    ASSERT_NE(widget, nullptr) << control->Name();
    EXPECT_EQ(widget->isEnabled(), control->Enabled()) << control->Name();
  }
  // The first loop only checks agreement with the model; these fixed lists pin down which widgets
  // are actually disabled and enabled.
  for (const char* name : {"EDevNum", "CBDU1", "EG1min", "EG1max", "EG1prog", "EG1Set", "BG1prog",
                           "CBRoG1", "CBRoG2"}) {
    EXPECT_FALSE(Child<QWidget>(&form, name)->isEnabled()) << name;
  }
  for (const char* name : {"EG2max", "CBDU2", "BG2Prog", "CBSys", "EP1max", "BMVozb"}) {
    EXPECT_TRUE(Child<QWidget>(&form, name)->isEnabled()) << name;
  }
  EXPECT_FALSE(Child<QLabel>(&form, "LRead")->isVisible());
  EXPECT_FALSE(Child<QProgressBar>(&form, "PBRead")->isVisible());
}

// An empty port argument leaves the window with no chosen port, so the defaults apply: the first
// COM port, 57600 and address 0.
TEST_F(StartUpTest, DefaultsWithoutSettingsAndNoFileCreated) {
  TMainForm& form = Window(QString());
  EXPECT_EQ(Child<QComboBox>(&form, "mxFCB_ComPort")->currentText(), ComPortName(1));
  EXPECT_EQ(Child<QComboBox>(&form, "mxFCB_Speed")->currentText(), "57600");
  EXPECT_EQ(Child<QLineEdit>(&form, "mxFFE_BusAddr")->text(), "0");
  // Pending events are run before the window is destroyed, so that a queued store would already
  // have written the file.
  QApplication::processEvents();
  DestroyWindow();
  EXPECT_FALSE(std::filesystem::exists(SettingsFile()));
}

TEST_F(StartUpTest, StoredSettingsAreLoaded) {
  struct Case {
    const char* ini;
    QString port;
    QString speed;
    QString address;
  };
  // PvxComPortSpeed is an index: 0 shows 9600, 2 shows 115200, and an absent key leaves 57600. A
  // hex port value such as 0x3 is read as 3. Port 17 with speed index 3 leaves both combos blank.
  // A PvxPortName takes precedence over PvxComPort.
  const Case cases[] = {
      {"[Global]\nPvxComPort=12\nPvxComPortSpeed=2\nPvxBusAddr=17\n", ComPortName(12), "115200",
       "17"},
      {"[Global]\nPvxComPort=0x3\nPvxComPortSpeed=0\n", ComPortName(3), "9600", "0"},
      {"[Global]\nPvxComPort=17\nPvxComPortSpeed=3\n", "", "", "0"},
      {"[Global]\nPvxComPort=2\nPvxPortName=sim\n", "sim", "57600", "0"},
  };
  for (const Case& c : cases) {
    WriteSettings(c.ini);
    TMainForm& form = Window(QString());
    EXPECT_EQ(Child<QComboBox>(&form, "mxFCB_ComPort")->currentText(), c.port) << c.ini;
    EXPECT_EQ(Child<QComboBox>(&form, "mxFCB_Speed")->currentText(), c.speed) << c.ini;
    EXPECT_EQ(Child<QLineEdit>(&form, "mxFFE_BusAddr")->text(), c.address) << c.ini;
    // The window is destroyed on every round so that the next Window() reads the settings just
    // written.
    DestroyWindow();
  }
}

TEST_F(StartUpTest, MessageBoxButtonsReadInRussian) {
  QMessageBox box(QMessageBox::Question, "Ошибка", "?", QMessageBox::Yes | QMessageBox::No);
  EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove('&'), "Да");
  EXPECT_EQ(box.button(QMessageBox::No)->text().remove('&'), "Нет");
}

TEST_F(StartUpTest, AlwaysOnTopToggleFromTheContextMenuEntry) {
  TMainForm& form = Window();
  auto* action = form.findChild<QAction*>("AlwaysOnTop");
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->text().remove('&'), "Поверх всех окон");
  EXPECT_TRUE(action->isCheckable());
  EXPECT_FALSE(form.AlwaysOnTop());
  action->trigger();
  EXPECT_TRUE(form.AlwaysOnTop());
  EXPECT_TRUE(form.isVisible());
#ifndef Q_OS_WIN  // there the system menu's entry and SetWindowPos do it
  // Only checked off Windows; the flag is checked as cleared on every platform once the entry is
  // toggled back.
  EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
#endif
  action->trigger();
  EXPECT_FALSE(form.AlwaysOnTop());
  EXPECT_FALSE(form.windowFlags() & Qt::WindowStaysOnTopHint);
}

}  // namespace
}  // namespace vkp::app::test

namespace vkp::app::test {
namespace {

TEST_F(StartUpTest, RecordButtonsFitWithoutCoveringAnyControl) {
  TMainForm& form = Window();
  QWidget* panel = Child<QWidget>(&form, "Panel");
  for (const char* name : {"BCompare", "BProtocol", "BJournal"}) {
    auto* button = Child<QToolButton>(&form, name);
    ASSERT_NE(button, nullptr);
    const QRect area = button->geometry();
    EXPECT_TRUE(panel->rect().contains(area)) << name;
    // Skipped: the button itself, its own children, hidden widgets, and group boxes, since a box
    // encloses its controls and would always intersect them.
    for (QWidget* widget : panel->findChildren<QWidget*>()) {
      if (widget == button || qobject_cast<QGroupBox*>(widget) != nullptr || !widget->isVisible() ||
          button->isAncestorOf(widget)) {
        continue;
      }
      // A widget's geometry is relative to its immediate parent, often a group box, so its origin
      // is mapped into panel coordinates before the overlap test.
      const QRect other(widget->mapTo(panel, QPoint(0, 0)), widget->size());
      EXPECT_FALSE(other.intersects(area))
          << name << " covers " << widget->objectName().toStdString();
    }
  }
}

}  // namespace
}  // namespace vkp::app::test

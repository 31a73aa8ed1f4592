// The Windows build of the window on COM ports that scripts/test-windows maps to simulated
// meters (separate processes on pseudo-terminals); skipped outside that harness.
#include <windows.h>

#include <QGuiApplication>
#include <QMessageBox>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <cstdio>

#include "ChangesDialog.h"
#include "GuiTest.h"
#include "PortList.h"
#include "windows/WineHarness.h"

namespace vkp::app::test {
namespace {

using zmk::wine::HarnessPort;

// Adds widget lookups by object name on the current window and Run, which performs one operation
// while answering its dialogs.
class WineWindowTest : public WindowTest {
 protected:
  QToolButton* Button(const char* name) { return Child<QToolButton>(&Window(), name); }
  QLineEdit* Edit(const char* name) { return Child<QLineEdit>(&Window(), name); }
  QComboBox* Combo(const char* name) { return Child<QComboBox>(&Window(), name); }

  // Clicks an operation button and waits until the operation has ended; each dialog that
  // opens meanwhile goes to answer. Returns the message boxes seen ("title|text").
  std::vector<QString> Run(const char* button, const ModalAnswerer::Handler& answer) {
    ModalAnswerer answerer(answer, 20000);
    Click(Button(button));  // returns when the operation has ended
    // No dialog may stay open once the operation has ended.
    EXPECT_EQ(answerer.LeftOpen(), 0);
    return answerer.Seen();
  }
  std::vector<QString> Run(const char* button) {
    // The default answer closes each box with Ok.
    return Run(button, [](QWidget* dialog, int) { Press(dialog, QMessageBox::Ok); });
  }
};

// The system menu of the native window (Qt's windows platform; the offscreen one has no menu):
// "Поверх всех окон" after a separator, last; each use toggles the window's topmost style and
// the entry's check mark.
TEST_F(WineWindowTest, SystemMenuEntryTogglesAlwaysOnTop) {
  if (QGuiApplication::platformName() != "windows") {
    GTEST_SKIP() << "needs Qt's windows platform, not "
                 << QGuiApplication::platformName().toStdString();
  }
  if (qEnvironmentVariableIsEmpty("DISPLAY")) {
    GTEST_SKIP() << "Wine makes native windows on a display only (scripts/test-windows: Xvfb)";
  }
  TMainForm& form = Window();
  const HWND window = reinterpret_cast<HWND>(form.winId());
  // FALSE returns the window's current system menu instead of resetting it to the default.
  const HMENU menu = GetSystemMenu(window, FALSE);
  ASSERT_NE(menu, nullptr);
  const int count = GetMenuItemCount(menu);
  ASSERT_GE(count, 2);
  std::printf("system menu: %d items\n", count);
  wchar_t text[64] = {};
  // The buffer holds 63 characters plus the terminator; position count - 1 is the last entry.
  GetMenuStringW(menu, count - 1, text, 63, MF_BYPOSITION);
  EXPECT_EQ(QString::fromWCharArray(text), "Поверх &всех окон");
  MENUITEMINFOW separator{};
  separator.cbSize = sizeof(separator);
  separator.fMask = MIIM_FTYPE;
  // cbSize must be set before the call; MIIM_FTYPE asks only for the item type, and TRUE addresses
  // the item by position.
  ASSERT_TRUE(GetMenuItemInfoW(menu, count - 2, TRUE, &separator));
  EXPECT_NE(separator.fType & MFT_SEPARATOR, 0u);

  const UINT command = GetMenuItemID(menu, count - 1);
  EXPECT_FALSE(form.AlwaysOnTop());
  for (const bool on : {true, false}) {
    // Sending WM_SYSCOMMAND with the entry's id does what choosing the entry does. The first pass
    // turns topmost on, the second turns it off, and each pass checks the form's flag, the native
    // extended style and the check mark.
    SendMessageW(window, WM_SYSCOMMAND, command, 0);
    QApplication::processEvents();
    EXPECT_EQ(form.AlwaysOnTop(), on);
    EXPECT_EQ((GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0, on);
    EXPECT_EQ((GetMenuState(menu, command, MF_BYCOMMAND) & MF_CHECKED) != 0, on);
  }
}

TEST_F(WineWindowTest, MappedPortsAreListedAndCom1ToCom16StaySelectable) {
  VKP_NEED_PORT(high, "HIGH");
  const std::map<int, QString> present = ComPortsPresent();
  for (int n = 1; n <= high; ++n) {
    EXPECT_TRUE(present.count(n)) << "COM" << n << " is mapped but not found";
  }
  EXPECT_FALSE(present.count(HarnessPort("UNMAPPED")));
  QComboBox* ports = Combo("mxFCB_ComPort");
  // The first kComPortCount items are COM1 onward in order, whether or not the port is present;
  // "sim" comes after them.
  for (int n = 1; n <= kComPortCount; ++n) {
    EXPECT_EQ(PortNameOfItem(ports->itemText(n - 1)), ComPortName(n)) << n;
  }
  EXPECT_GE(ports->findText("sim"), kComPortCount);
}

TEST_F(WineWindowTest, ReadFromTheMeterOnACOMPortFillsTheEditor) {
  VKP_NEED_PORT(port, "METER");
  // Selects the meter's port by number, with speed index 2 (115200).
  WriteSettings("[Global]\nPvxComPort=" + std::to_string(port) + "\nPvxComPortSpeed=2\n");
  TMainForm& form = Window(QString());
  ASSERT_EQ(PortNameOfItem(Combo("mxFCB_ComPort")->currentText()), ComPortName(port));
  EXPECT_EQ(Run("mxFSB_Read"), std::vector<QString>{});
  EXPECT_TRUE(form.Operations().ReadDone());
  // The meter behind the port starts from the simulator's own configuration.
  sim::Meter reference;
  // The edits must show the values of a freshly constructed simulator Meter, formatted with the
  // decimals each field uses.
  EXPECT_EQ(Edit("EDevNum")->text(), QString::number(*reference.Int32(315)));
  EXPECT_EQ(Combo("CBSys")->currentIndex(), *reference.Register(278));
  EXPECT_EQ(Edit("EP1dog")->text(), QString::number(*reference.Float(415), 'f', 2));
  EXPECT_EQ(Edit("EG2max")->text(), QString::number(*reference.Float(301), 'f', 1));
}

TEST_F(WineWindowTest, WriteShowsTheChangeReachesTheMeterAndReadsBack) {
  VKP_NEED_PORT(port, "WRITES");
  const QString name = ComPortName(port);
  Window(name);
  ASSERT_EQ(Run("mxFSB_Read"), std::vector<QString>{});
  // Writes a value that differs from the one read, so the write has exactly one change: 1.50 if
  // the meter holds 1.25, otherwise 1.25.
  const QString next = Edit("EP1dog")->text() == "1.25" ? "1.50" : "1.25";
  Retype(Edit("EP1dog"), next);

  int previews = 0;
  // The change preview must list one row whose third column starts with the new value, and it is
  // confirmed; any other dialog is closed with Ok.
  const std::vector<QString> seen = Run("mxFSB_Write", [&](QWidget* dialog, int) {
    if (auto* preview = qobject_cast<ChangesDialog*>(dialog)) {
      ++previews;
      auto* table = Child<QTableWidget>(preview, "ChangesTable");
      ASSERT_EQ(table->rowCount(), 1);
      EXPECT_TRUE(table->item(0, 2)->text().startsWith(next));
      AnswerChanges(dialog, true);
    } else {
      Press(dialog, QMessageBox::Ok);
    }
  });
  EXPECT_EQ(previews, 1);
  EXPECT_EQ(seen, std::vector<QString>{}) << "the write and its read-back report nothing";
  EXPECT_TRUE(std::filesystem::exists(Window().Operations().LastBackup()));

  // Reading through a fresh window proves the value came back from the meter, not from the
  // editor's leftover state.
  DestroyWindow();
  Window(name);
  ASSERT_EQ(Run("mxFSB_Read"), std::vector<QString>{});
  EXPECT_EQ(Edit("EP1dog")->text(), next);
}

TEST_F(WineWindowTest, SilentMeterIsReportedWithItsPortAndTheEditorStaysEmpty) {
  VKP_NEED_PORT(port, "SILENT");
  TMainForm& form = Window(ComPortName(port));
  form.Operations().Dlx1204().SetRepeatCount(2);
  const std::vector<QString> seen = Run("mxFSB_Read");
  const QString connection =
      ComPortName(port) + ", 57600 бит/с, адрес " + Edit("mxFFE_BusAddr")->text();
  // Exactly one box is expected: title "Ошибка", then the text naming the port, speed and address.
  EXPECT_EQ(seen, std::vector<QString>{"Ошибка|Неверный идентификатор прибора \"\".\n"
                                       "Нет ответа от прибора: " +
                                       connection});
  EXPECT_FALSE(form.Operations().ReadDone());
  // A failed read leaves the serial-number edit empty.
  EXPECT_EQ(Edit("EDevNum")->text(), "");
}

}  // namespace
}  // namespace vkp::app::test

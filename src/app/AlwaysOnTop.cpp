// The always-on-top toggle: an entry of the window's context menu everywhere, and on Windows
// also an entry of the system menu, after a separator.
#include <QAction>

#include "MainForm.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace vkp::app {
namespace {

constexpr const char* kOnTopText = "Поверх &всех окон";
#ifdef Q_OS_WIN
constexpr const wchar_t* kOnTopMenuText = L"Поверх &всех окон";
#endif
#ifdef Q_OS_WIN
constexpr UINT kOnTopCommand = 0x0010;  // below 0xF000 and a multiple of 16, as system commands
#endif

}  // namespace

void TMainForm::InstallSystemMenuEntry() {
  on_top_action_ = new QAction(kOnTopText, this);
  on_top_action_->setObjectName("AlwaysOnTop");
  on_top_action_->setCheckable(true);
  connect(on_top_action_, &QAction::triggered, this, [this](bool on) { SetAlwaysOnTop(on); });
#ifdef Q_OS_WIN
  HMENU menu = GetSystemMenu(reinterpret_cast<HWND>(winId()), FALSE);
  if (menu != nullptr) {
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, kOnTopCommand, kOnTopMenuText);
  }
#endif
}

void TMainForm::SetAlwaysOnTop(bool on) {
  on_top_action_->setChecked(on);
#ifdef Q_OS_WIN
  const HWND window = reinterpret_cast<HWND>(winId());
  SetWindowPos(window, on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  if (HMENU menu = GetSystemMenu(window, FALSE)) {
    CheckMenuItem(menu, kOnTopCommand, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
  }
#else
  // Changing the flag re-creates the native window, which hides it; show it again.
  const bool visible = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, on);
  if (visible) show();
#endif
}

bool TMainForm::nativeEvent(const QByteArray& type, void* message, qintptr* result) {
#ifdef Q_OS_WIN
  const MSG* msg = static_cast<const MSG*>(message);
  if (type == "windows_generic_MSG" && msg->message == WM_SYSCOMMAND &&
      (msg->wParam & 0xFFF0) == kOnTopCommand) {
    SetAlwaysOnTop(!AlwaysOnTop());
    *result = 0;
    return true;
  }
#endif
  return QWidget::nativeEvent(type, message, result);
}

}  // namespace vkp::app

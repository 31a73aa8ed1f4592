// The main window's panel: the connection, operations and version groups, and the editor.
// Every button carries a mnemonic (Alt + the underlined letter) of its own.
#include <QAbstractItemView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "EditorLayout.h"
#include "MainForm.h"
#include "PortList.h"
#include "Settings.h"
#include "Widgets.h"

namespace vkp::app {
namespace {

constexpr int kButtonWidth = 108;
constexpr int kButtonHeight = 38;
constexpr int kButtonStep = 42;

}  // namespace

// The panel and the status strip keep their designed size inside a scroll area, which shows
// scroll bars only on a screen too small for them (FitToScreen).
void TMainForm::BuildWindow(bool service_mode) {
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName("WindowScroll");
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scroll_);
  content_ = new QWidget();
  content_->setObjectName("Content");
  content_->setFixedSize(kPanelWidth, kPanelHeight + kStatusHeight);
  auto* panel = new QWidget(content_);
  panel_ = panel;
  panel->setObjectName("Panel");
  panel->setGeometry(0, 0, kPanelWidth, kPanelHeight);
  BuildConnectionGroup(panel);
  BuildOperationsGroup(panel, service_mode);
  BuildVersionGroup(panel);
  BuildEditorGroups(editor_, panel);
  BuildRecordButtons(panel);
  BuildStatusArea();
  scroll_->setWidget(content_);
  // Enter clicks the focused button; the checkboxes keep Space.
  for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
    if (qobject_cast<QToolButton*>(button) || qobject_cast<QPushButton*>(button)) {
      ClickOnEnter(button);
    }
  }
}

// The records' buttons sit in the free corner of the pressure group, right of the current
// range, so that no group of the window moves.
void TMainForm::FitToScreen(const QRect& available) {
  const QSize designed = content_->size();
  const QSize room = (available.size() - kFrameAllowance).expandedTo(QSize(320, 240));
  QSize size = designed.boundedTo(room);
  // A scroll bar in one direction takes room in the other.
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll_);
  if (size.width() < designed.width())
    size.setHeight(std::min(room.height(), designed.height() + bar));
  if (size.height() < designed.height())
    size.setWidth(std::min(room.width(), designed.width() + bar));
  setFixedSize(size);
}

void TMainForm::BuildRecordButtons(QWidget* panel) {
  struct Entry {
    const char* name;
    const char* caption;
    void (TMainForm::*handler)();
  };
  constexpr Entry kEntries[] = {{"BCompare", "С&равнить", &TMainForm::BCompareClick},
                                {"BProtocol", "Про&токол", &TMainForm::BProtocolClick},
                                {"BJournal", "Журнал из&менений", &TMainForm::BJournalClick}};
  int left = 610;
  for (const Entry& e : kEntries) {
    auto* button = new QToolButton(panel);
    button->setObjectName(e.name);
    button->setText(ToQ(e.caption));
    const int width = std::string_view(e.name) == "BJournal" ? 132 : 110;
    button->setGeometry(left, 374, width, 26);
    connect(button, &QToolButton::clicked, this, e.handler);
    operation_buttons_.push_back(button);
    left += width + 8;
  }
}

void TMainForm::BuildConnectionGroup(QWidget* panel) {
  QGroupBox* group = MakeGroup(panel, " Связь ", QRect(16, 8, 129, 129));
  MakeLabel(group, "Порт", QRect(8, 18, 36, 20));
  port_combo_ = MakeComboBox(group);
  port_combo_->setObjectName("mxFCB_ComPort");
  port_combo_->setGeometry(44, 18, 77, 20);
  port_combo_->setEditable(true);  // a device path or tcp://host:port can be typed
  port_combo_->setInsertPolicy(QComboBox::NoInsert);
  FillPortCombo(port_combo_);
  port_combo_->view()->setMinimumWidth(240);
  for (int i = 0; i < port_combo_->count(); ++i) {  // friendly names are wider than the field
    if (PortNameOfItem(port_combo_->itemText(i)) != port_combo_->itemText(i))
      port_combo_->setItemData(i, port_combo_->itemText(i), Qt::ToolTipRole);
  }
  port_combo_->setItemData(port_combo_->findText(kSimPortName), "Встроенный имитатор прибора",
                           Qt::ToolTipRole);

  MakeLabel(group, "бит/с", QRect(8, 42, 36, 20));
  speed_combo_ = MakeComboBox(group);
  speed_combo_->setObjectName("mxFCB_Speed");
  speed_combo_->setGeometry(44, 42, 77, 20);
  for (uint32_t speed : config::kSpeedTable)
    speed_combo_->addItem(QString::number(speed));

  MakeLabel(group, "Адрес в сети", QRect(8, 66, 76, 20));
  auto* address = new QLineEdit(group);
  address->setObjectName("mxFFE_BusAddr");
  address->setGeometry(86, 66, 35, 20);
  address->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  // The search takes the free place of the progress display, which it leaves to a running
  // operation (it is then disabled anyway).
  search_button_ = new QToolButton(group);
  search_button_->setText("По&иск");
  search_button_->setObjectName("BSearch");
  search_button_->setGeometry(8, 92, 113, 26);
  search_button_->setToolTip("Найти приборы на линии: адреса 0-127 на одной или всех скоростях");
  connect(search_button_, &QToolButton::clicked, this, &TMainForm::BSearchClick);
  operation_buttons_.push_back(search_button_);

  progress_label_ = MakeLabel(group, "Чтение", QRect(8, 90, 113, 14));
  progress_label_->setObjectName("LRead");
  progress_label_->hide();
  progress_bar_ = new QProgressBar(group);
  progress_bar_->setObjectName("PBRead");
  progress_bar_->setGeometry(8, 106, 113, 14);
  progress_bar_->setTextVisible(false);
  progress_bar_->setRange(0, 5);
  progress_bar_->hide();
}

QToolButton* TMainForm::AddButton(QWidget* group, int slot, const char* name, const char* caption,
                                  void (TMainForm::*handler)()) {
  auto* button = new QToolButton(group);
  button->setText(ToQ(caption));
  button->setObjectName(name);
  button->setGeometry(10, 18 + kButtonStep * slot, kButtonWidth, kButtonHeight);
  connect(button, &QToolButton::clicked, this, handler);
  operation_buttons_.push_back(button);
  return button;
}

void TMainForm::BuildOperationsGroup(QWidget* panel, bool service_mode) {
  QGroupBox* group = MakeGroup(panel, " Операции ", QRect(16, 144, 129, 361));
  // "Синхронизировать" fills the 108-pixel button; a narrower face leaves it a margin.
  QFont narrow = group->font();
  narrow.setStretch(QFont::SemiCondensed);
  group->setFont(narrow);
  AddButton(group, 0, "mxFSB_Read", "&Прочитать", &TMainForm::mxFSB_ReadClick);
  AddButton(group, 1, "mxFSB_Write", "&Записать", &TMainForm::mxFSB_WriteClick);
  AddButton(group, 2, "mxFSB_ReadToFile", "Прочитать\nв &файл", &TMainForm::mxFSB_ReadToFileClick);
  AddButton(group, 3, "mxFSB_WriteFromFile", "Записать \n из файл&а",
            &TMainForm::mxFSB_WriteFromFileClick);
  // The calibration and serial-number buttons exist only in service mode; otherwise their
  // places stay empty.
  if (service_mode) {
    AddButton(group, 4, "mxFSB_clb", "&Калибровка \n каналов T, P", &TMainForm::mxFSB_clbClick);
  }
  AddButton(group, 5, "mxFSB_ResetIntegrators", "&Сбросить архив \n и интеграторы",
            &TMainForm::mxFSB_ResetIntegratorsClick);
  AddButton(group, 6, "mxFSB_TimeWrite", "Синхронизировать \n &часы ",
            &TMainForm::mxFSB_TimeWriteClick);
  if (service_mode) {
    AddButton(group, 7, "BPvx31d", "Зав. № &ВКП-З", &TMainForm::BPvx31dClick);
  }
}

void TMainForm::BuildVersionGroup(QWidget* panel) {
  QGroupBox* group = MakeGroup(panel, "", QRect(16, 510, 129, 33));
  auto* label = new ClickLabel(group);
  label->setObjectName("L_POver");
  label->setGeometry(2, 2, 125, 29);
  label->setAlignment(Qt::AlignCenter);
  label->setCursor(Qt::PointingHandCursor);
  connect(label, &ClickLabel::clicked, this, &TMainForm::L_POverClick);
}

}  // namespace vkp::app

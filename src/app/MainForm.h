// The main window: connection settings, operation buttons, the configuration editor.
#pragma once

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "Binder.h"
#include "Calibration.h"
#include "ConfigImage.h"
#include "Editor.h"
#include "IniFile.h"
#include "Locations.h"
#include "Operations.h"
#include "RecordsDialogs.h"
#include "Settings.h"

namespace vkp::app {

class OperationRunner;
class QtHost;
class TLogPanel;
class TCalibrateForm;
class TFormDbg;
class ScanDialog;

// The window's caption as designed; the window shows it followed by "*".
inline constexpr const char* kDesignedCaption = "Конфигурация ВКП-ЗРН v 0.60 от 27.05.2014";
// The extra key that holds a chosen port whose name is not one of the numbered ports.
inline constexpr const char* kKeyPortName = "PvxPortName";
// The panel of groups keeps its designed size; the status strip lies below it.
inline constexpr int kPanelWidth = 1006;
inline constexpr int kPanelHeight = 552;
inline constexpr int kStatusHeight = 30;
// Room kept on the screen for the window's title bar and borders.
inline constexpr QSize kFrameAllowance{16, 48};

class TMainForm : public QWidget {
  Q_OBJECT

 public:
  // What the journal and the status strip say of an operation.
  struct OperationTexts {
    const char* name;  // "Чтение"
    const char* done;  // "Прочитано"
    // Done, it leaves the editor as the meter or the file holds it (no edits left to write).
    bool syncs_editor = false;
  };
  struct Options {
    config::Locations locations;  // settings.ini and the Data folder
    QString port;                 // a port to preselect instead of the stored one (not stored)
    ops::Calibration::TimeSource calibration_clock;  // null: the steady clock
  };

  explicit TMainForm(Options options, QWidget* parent = nullptr);
  ~TMainForm() override;

  editor::Editor& Editor() { return editor_; }
  ops::DeviceOperations& Operations() { return *ops_; }
  QtHost& Host() { return *host_; }
  // The worker that runs the device operations (shared with the calibration dialog).
  OperationRunner& Runner() { return *runner_; }
  // True while a device operation runs on the worker.
  bool OperationRunning() const;
  // "Отмена" and Esc: asks the running operation to stop.
  void CancelOperation();
  // The "Журнал" (operations since start) and "Обмен" (frames) panels.
  TLogPanel* JournalPanel() const { return journal_; }
  TLogPanel* TrafficPanel() const { return traffic_; }
  void ShowJournal();
  void ShowTraffic();
  TCalibrateForm* CalibrateForm() const { return clb_; }
  TFormDbg* FormDbg() const { return dbg_; }
  config::IniFile& Settings() { return ini_; }
  // The connection as the three controls give it now.
  ops::ConnectionSettings Connection() const;
  // The window at its designed size where the screen's available area holds it; otherwise
  // as large as the area allows, the panel scrolling inside it.
  void FitToScreen(const QRect& available);
  bool AlwaysOnTop() const;
  void SetAlwaysOnTop(bool on);

  // Click handlers (also run from code).
  void mxFSB_ReadClick();
  void mxFSB_WriteClick();
  void mxFSB_ReadToFileClick();
  void mxFSB_WriteFromFileClick();
  void mxFSB_clbClick();
  void mxFSB_ResetIntegratorsClick();
  void mxFSB_TimeWriteClick();
  void BPvx31dClick();
  void L_POverClick();
  // "Поиск": the search dialog; the meter chosen there becomes the window's connection.
  void BSearchClick();
  ScanDialog* Search() const { return scan_dialog_; }
  // Sets port, speed and address as the user would, storing each.
  void SetConnection(const QString& port, uint32_t speed, int address);
  // The records: the change journal, the comparison, the protocol.
  void BJournalClick();
  void BCompareClick();
  void BProtocolClick();

  // Where "Протокол" saves (the file dialog by default; tests answer without one).
  using SavePathChooser = std::function<std::optional<QString>(const QString& suggested)>;
  void SetProtocolPathChooser(SavePathChooser chooser) { protocol_path_ = std::move(chooser); }
  // Writes the protocol of what the editor holds as a PDF; false when it failed (shown).
  bool SaveProtocol(const QString& path);
  // The configuration the editor holds, laid over the image last read or loaded.
  config::ConfigImage EditorImage() const;
  // One side of a comparison; nothing when it could not be had (the reason has been shown).
  std::optional<CompareDialog::Side> LoadCompareSide(CompareSource source);
  JournalDialog* Journal() const { return journal_dialog_; }
  CompareDialog* Comparison() const { return compare_dialog_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool nativeEvent(const QByteArray& type, void* message, qintptr* result) override;

 private:
  // Layout, in MainLayout.cpp.
  void BuildWindow(bool service_mode);
  void BuildConnectionGroup(QWidget* panel);
  void BuildOperationsGroup(QWidget* panel, bool service_mode);
  void BuildVersionGroup(QWidget* panel);
  void BuildRecordButtons(QWidget* panel);
  void BuildStatusArea();
  void ConnectTraffic();
  // Frames as lines of the "Обмен" panel, from any thread.
  zmk::TzmkModBusProtocol::FrameObserver TrafficObserver();
  QToolButton* AddButton(QWidget* group, int slot, const char* name, const char* caption,
                         void (TMainForm::*handler)());

  // Connection settings, in ConnectionSettings.cpp.
  void LoadConnectionSettings(const config::AppSettings& settings, const QString& port);
  void SelectPort(const QString& name);
  void mxFCB_ComPortChange();
  void mxFCB_SpeedChange();
  void mxFFE_BusAddrChange();
  bool Stored(bool written);
  bool Store(std::string_view key, int value);
  bool StoreString(std::string_view key, const QString& value);

  void SetOperationButtonsEnabled(bool enabled);
  // Runs job on the worker with the buttons disabled and "Отмена" shown; after runs on the
  // GUI thread with the outcome once the job has ended. Ignored while another one runs.
  // settings: the connection the operation applies (null: the last applied one). done_detail
  // adds to the status of a job that ran to its end; then runs after such a job.
  void RunOperation(const OperationTexts& texts, const ops::ConnectionSettings* settings,
                    std::function<ops::Outcome()> job,
                    std::function<QString()> done_detail = nullptr,
                    std::function<void()> then = nullptr);
  void OperationEnded(const OperationTexts& texts, ops::Outcome outcome, const QString& detail);
  // A line in the "Журнал" panel, after the time.
  void LogOperation(const QString& text);
  // No device operation runs (on the worker or from code).
  bool Idle() const { return !OperationRunning() && !ops_->Busy(); }
  // The meter's configuration area for a comparison, read on the worker.
  bool ReadMeterForComparison(config::ConfigImage& area);
  void ShowMeter();
  // True when the editor holds nothing the user changed since it was last read, loaded or
  // written, or the user agrees to lose the changes (default "Нет").
  bool ConfirmDiscardEdits();
  void CenterOnScreen();
  void InstallSystemMenuEntry();

  Options options_;
  config::IniFile ini_;
  config::ConfigImage image_{};
  editor::Editor editor_;
  editor::NumericEdit bus_addr_;
  std::string stored_bus_addr_;
  QString stored_port_;
  Binder* binder_ = nullptr;
  editor::Editor::ObserverId observer_ = 0;
  std::string editor_synced_;    // the editor as last read, loaded or written (EditorTable)
  bool editor_touched_ = false;  // a control changed since then (compare before asking)
  std::unique_ptr<QtHost> host_;
  std::unique_ptr<ops::DeviceOperations> ops_;
  OperationRunner* runner_ = nullptr;
  QPointer<QWidget> focus_before_;  // where the focus was when the operation started
  bool close_when_done_ = false;
  TCalibrateForm* clb_ = nullptr;
  TFormDbg* dbg_ = nullptr;
  JournalDialog* journal_dialog_ = nullptr;
  CompareDialog* compare_dialog_ = nullptr;
  SavePathChooser protocol_path_;

  QScrollArea* scroll_ = nullptr;
  QWidget* content_ = nullptr;  // the panel and the status strip
  QWidget* panel_ = nullptr;
  QComboBox* port_combo_ = nullptr;
  QComboBox* speed_combo_ = nullptr;
  QToolButton* search_button_ = nullptr;
  ScanDialog* scan_dialog_ = nullptr;  // while it is open
  QLabel* progress_label_ = nullptr;
  QProgressBar* progress_bar_ = nullptr;
  std::vector<QToolButton*> operation_buttons_;
  QAction* on_top_action_ = nullptr;
  QPushButton* cancel_button_ = nullptr;
  QLabel* status_meter_ = nullptr;
  QLabel* status_operation_ = nullptr;
  TLogPanel* journal_ = nullptr;
  TLogPanel* traffic_ = nullptr;
};

}  // namespace vkp::app

#include "Screenshots.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <filesystem>

#include "CalibrateForm.h"
#include "ChangesDialog.h"
#include "DbgForm.h"
#include "LogPanel.h"
#include "MainForm.h"
#include "RecordsDialogs.h"
#include "ScanDialog.h"

namespace vkp::app {
namespace {

bool Save(QWidget* widget, const QDir& dir, const char* name) {
  QApplication::processEvents();
  const QString path = dir.filePath(name);
  if (widget->grab().save(path)) {
    std::printf("%s\n", qPrintable(path));
    return true;
  }
  std::fprintf(stderr, "cannot save %s\n", qPrintable(path));
  return false;
}

// Runs an operation as its button does and waits for it to end; a change preview that comes
// up meanwhile is confirmed.
void RunAsClicked(TMainForm& form, void (TMainForm::*click)()) {
  QTimer confirm;
  QObject::connect(&confirm, &QTimer::timeout, [] {
    if (auto* preview = qobject_cast<ChangesDialog*>(QApplication::activeModalWidget())) {
      preview->accept();
    }
  });
  confirm.start(100);
  (form.*click)();
  while (form.OperationRunning())
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  QApplication::processEvents();
}

// The search dialog after a search of the simulated meter's line, the first meter chosen.
bool TakeSearchScreenshot(TMainForm& form, const QDir& dir) {
  ScanDialog search(form.Runner(), form.Operations(), form.Connection().port_name.c_str(),
                    form.Connection().baud_rate, &form);
  search.SetTimeout(10);  // the simulated meter answers at once
  search.show();
  search.Start();
  while (search.Running())
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  const bool ok = Save(&search, dir, "search.png");
  search.close();
  return ok;
}

// The comparison after an edit, the journal after the write of that edit, the protocol.
bool TakeRecordScreenshots(TMainForm& form, const QDir& dir) {
  form.Editor().UserSetText("EDeltaT", "5");
  form.Editor().UserSetText("EG2max", "75");
  CompareDialog compare([&form](CompareSource s) { return form.LoadCompareSide(s); }, &form);
  compare.SetSources(CompareSource::kEditor, CompareSource::kMeter);
  compare.resize(820, 150);
  compare.show();
  compare.Compare();
  bool ok = Save(&compare, dir, "compare.png");
  compare.close();

  RunAsClicked(form, &TMainForm::mxFSB_WriteClick);
  JournalDialog journal(journal::JournalFile(form.Operations().DataFolder()), &form);
  journal.resize(1100, 260);
  journal.show();
  ok = Save(&journal, dir, "journal.png") && ok;
  journal.close();
  const QString pdf = dir.filePath("protocol.pdf");
  ok = form.SaveProtocol(pdf) && ok;
  if (ok) std::printf("%s\n", qPrintable(pdf));
  return ok;
}

}  // namespace

int TakeScreenshots(const QString& dir_name) {
  QDir dir(dir_name);
  QTemporaryDir settings_dir;  // nothing of this run is kept in the user's settings
  if (!dir.mkpath(".") || !settings_dir.isValid()) {
    std::fprintf(stderr, "cannot create %s\n", qPrintable(dir_name));
    return 1;
  }
  // A message box left open (the simulated meter did not answer) would stop the run.
  QTimer safety;
  QObject::connect(&safety, &QTimer::timeout, [] {
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  safety.start(5000);

  TMainForm::Options options;
  // UTF-16 both ways: the temporary folder's name may hold Cyrillic (the program's name).
  const std::filesystem::path folder(settings_dir.path().toStdU16String());
  options.locations.settings_file = folder / "settings.ini";
  options.locations.data_folder = folder / "Data";
  options.port = "sim";
  TMainForm form(options);
  form.show();
  RunAsClicked(form, &TMainForm::mxFSB_ReadClick);
  RunAsClicked(form, &TMainForm::mxFSB_TimeWriteClick);
  RunAsClicked(form, &TMainForm::mxFSB_ReadClick);
  if (!form.Operations().ReadDone()) {
    std::fprintf(stderr, "the read from the simulated meter failed\n");
    return 1;
  }
  bool ok = Save(&form, dir, "main-window.png");
  ok = Save(form.findChild<QWidget*>("StatusArea"), dir, "status-bar.png") && ok;
  form.ShowJournal();
  ok = Save(form.JournalPanel(), dir, "operations.png") && ok;
  form.JournalPanel()->close();
  form.ShowTraffic();
  ok = Save(form.TrafficPanel(), dir, "traffic.png") && ok;
  form.TrafficPanel()->close();

  ok = TakeSearchScreenshot(form, dir) && ok;

  TCalibrateForm* clb = form.CalibrateForm();
  clb->SetLaunchValues(ops::CalibrationLaunchValues(form.Editor()));
  clb->show();
  clb->Calibration().Start(ops::CalibrationGroup::kTemperature);
  for (int tick = 0; tick < 3; ++tick)
    clb->TimerTimer();
  ok = Save(clb, dir, "calibration.png") && ok;
  clb->Calibration().Stop(ops::CalibrationGroup::kTemperature);
  clb->close();

  TFormDbg* dbg = form.FormDbg();
  dbg->Fill(form.Operations().Image());
  dbg->show();
  ok = Save(dbg, dir, "coefficients.png") && ok;
  dbg->close();
  return TakeRecordScreenshots(form, dir) && ok ? 0 : 1;
}

}  // namespace vkp::app

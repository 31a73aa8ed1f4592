// A text panel beside the main window ("Журнал", "Обмен"): lines appended as they come, with
// copy, save and clear. Hidden until asked for.
#pragma once

#include <QPlainTextEdit>
#include <QWidget>

namespace vkp::app {

class TLogPanel : public QWidget {
  Q_OBJECT

 public:
  // name: objectName; file_stem: the suggested file name of "Сохранить".
  TLogPanel(const QString& name, const QString& title, QString file_stem, QWidget* parent);

  void Append(const QString& line);
  QString Text() const { return text_->toPlainText(); }
  // Writes the lines as UTF-8 text; false with a message box when the file cannot be written.
  bool SaveTo(const QString& path);
  // Shows the panel beside its main window (below it when there is no room on the right).
  void ShowBeside();

 private:
  void Save();

  QPlainTextEdit* text_;
  QString file_stem_;
};

}  // namespace vkp::app

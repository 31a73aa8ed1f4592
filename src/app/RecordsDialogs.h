// The records of the main window: the change journal as a table filtered by serial number, and
// the comparison of two configurations (editor, meter, file) field by field.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <filesystem>
#include <functional>
#include <optional>

#include "ConfigImage.h"
#include "FieldDiff.h"
#include "Journal.h"

namespace vkp::app {

class JournalDialog : public QDialog {
  Q_OBJECT

 public:
  JournalDialog(std::filesystem::path file, QWidget* parent);
  // Reads the file again and shows the records of the serial number in the filter.
  void Reload();
  void SetSerialFilter(const QString& serial);
  QTableWidget* Table() const { return table_; }
  QLabel* Status() const { return status_; }

 private:
  void Fill();

  std::filesystem::path file_;
  journal::Parsed parsed_;
  QLineEdit* filter_ = nullptr;
  QTableWidget* table_ = nullptr;
  QLabel* status_ = nullptr;
};

// Where a configuration of a comparison comes from.
enum class CompareSource { kEditor, kMeter, kFile };

class CompareDialog : public QDialog {
  Q_OBJECT

 public:
  // Loads one side: the image and its heading for the table; nothing when it was not loaded
  // (the reason has been shown).
  struct Side {
    config::ConfigImage image{};
    QString heading;
  };
  using Loader = std::function<std::optional<Side>(CompareSource source)>;

  CompareDialog(Loader loader, QWidget* parent);
  void SetSources(CompareSource a, CompareSource b);
  // Loads both sides and shows their difference.
  void Compare();
  QTableWidget* Table() const { return table_; }
  QLabel* Status() const { return status_; }

 private:
  void Show(const editor::ImageDifference& diff, const QString& a, const QString& b);

  Loader loader_;
  QComboBox* a_ = nullptr;
  QComboBox* b_ = nullptr;
  QTableWidget* table_ = nullptr;
  QLabel* status_ = nullptr;
};

}  // namespace vkp::app

// The fields a write will change, shown before anything is sent.
#pragma once

#include <QDialog>

#include "FieldDiff.h"

namespace vkp::app {

// A table with one row per changed field (field, value in the meter, value to be written), or
// a line saying that nothing differs; "Записать" accepts, "Отмена" (the default) rejects.
class ChangesDialog : public QDialog {
  Q_OBJECT

 public:
  explicit ChangesDialog(const editor::ImageDifference& changes, QWidget* parent = nullptr);
};

}  // namespace vkp::app

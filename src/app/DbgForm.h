// The coefficient view: six rows of channel values from the configuration image.
#pragma once

#include <QDialog>
#include <QTableWidget>

#include "ConfigImage.h"

namespace vkp::app {

class TFormDbg : public QDialog {
  Q_OBJECT

 public:
  explicit TFormDbg(QWidget* parent = nullptr);

  // Fills rows 0..5, columns 0..2, from the image; every other cell keeps its text.
  void Fill(const config::ConfigImage& image);
  QTableWidget* Grid() const { return grid_; }
  // The text of a cell ("" when empty).
  QString Cell(int column, int row) const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void SetCell(int column, int row, const QString& text);

  QTableWidget* grid_;
};

}  // namespace vkp::app

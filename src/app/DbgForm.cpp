/*
 * A fixed-size dialog that shows coefficient rows from a configuration image in a read-only
 * 16-by-5 table, with a wrapping note below it. The constructor builds the grid and pre-creates
 * the shaded, header-like items of column 0. Fill takes the rows from config::CoefficientRows and
 * writes name, integer and value into columns 0 to 2 through SetCell. SetCell reuses an existing
 * item or creates one on first use, and Cell reads the text back.
 */
#include "DbgForm.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "Coefficients.h"
#include "Widgets.h"

namespace vkp::app {
namespace {

// Grid size and the default section sizes: 5 columns of 128 px and 16 rows of 16 px.
constexpr int kColumns = 5;
constexpr int kRows = 16;
constexpr int kColumnWidth = 128;
constexpr int kRowHeight = 16;

}  // namespace

TFormDbg::TFormDbg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setObjectName("FormDbg");
  setWindowTitle("Debug");
  // The size is fixed before rect() is read on the next line, so the group covers the whole 797 by
  // 321 dialog.
  setFixedSize(797, 321);
  auto* group = MakeGroup(this, " Debug ", rect());
  grid_ = new QTableWidget(kRows, kColumns, group);
  grid_->setObjectName("StringGrid");
  grid_->horizontalHeader()->hide();
  grid_->verticalHeader()->hide();
  grid_->horizontalHeader()->setMinimumSectionSize(kColumnWidth);
  grid_->horizontalHeader()->setDefaultSectionSize(kColumnWidth);
  grid_->verticalHeader()->setMinimumSectionSize(kRowHeight);
  grid_->verticalHeader()->setDefaultSectionSize(kRowHeight);
  // The user cannot edit cells; text changes only through SetCell.
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  auto* layout = new QVBoxLayout(group);
  layout->setContentsMargins(6, 4, 6, 6);
  layout->addWidget(grid_);
  auto* source = new QLabel(
      "Значения из конфигурации, прочитанной из прибора или загруженной из файла последней; "
      "прибор при этом не опрашивается.",
      group);
  source->setObjectName("LSource");
  source->setWordWrap(true);
  layout->addWidget(source);
  // The first column is fixed: the channel names, shown like a header.
  for (int row = 0; row < kRows; ++row) {
    auto* item = new QTableWidgetItem();
    // Only ItemIsEnabled is set, so these cells cannot be selected, unlike the items that SetCell
    // creates.
    item->setFlags(Qt::ItemIsEnabled);
    item->setBackground(palette().button());
    grid_->setItem(row, 0, item);
  }
}

void TFormDbg::SetCell(int column, int row, const QString& text) {
  QTableWidgetItem* item = grid_->item(row, column);
  // Columns 1 to 4 have no item until their first SetCell. Column 0 items already exist, so they
  // are reused and keep their shaded background and flags.
  if (item == nullptr) {
    item = new QTableWidgetItem();
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    grid_->setItem(row, column, item);
  }
  item->setText(text);
}

QString TFormDbg::Cell(int column, int row) const {
  const QTableWidgetItem* item = grid_->item(row, column);
  // A cell that was never set has no item and reads as an empty string.
  return item == nullptr ? QString() : item->text();
}

void TFormDbg::Fill(const config::ConfigImage& image) {
  const auto rows = config::CoefficientRows(image);
  // Reads rows[i] for every i below kCoefficientRowCount, so the returned rows must hold at least
  // that many.
  for (int i = 0; i < config::kCoefficientRowCount; ++i) {
    SetCell(0, i, ToQ(rows[i].name));
    SetCell(1, i, ToQ(rows[i].integer));
    SetCell(2, i, ToQ(rows[i].value));
  }
}

void TFormDbg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // Escape closes the dialog as rejected; every other key goes to QDialog's default handling.
    reject();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace vkp::app

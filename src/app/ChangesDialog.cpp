/*
 * Builds a modal confirmation of a write from an editor::ImageDifference. Without any differing
 * field, it shows one line saying nothing differs. Otherwise, it shows a prompt and a three-column
 * table, one row per field. Write accepts and Cancel rejects, with Cancel as the default button.
 */
#include "ChangesDialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "Messages.h"
#include "Widgets.h"

namespace vkp::app {
namespace {

QTableWidget* ChangesTable(const editor::ImageDifference& changes, QWidget* parent) {
  // One row per differing field and three columns, all filled by the loop below.
  auto* table = new QTableWidget(static_cast<int>(changes.fields.size()), 3, parent);
  table->setObjectName("ChangesTable");
  table->setHorizontalHeaderLabels(
      {ToQ(ops::kHeadingField), ToQ(ops::kHeadingInMeter), ToQ(ops::kHeadingToWrite)});
  table->verticalHeader()->hide();
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionMode(QAbstractItemView::NoSelection);
  table->setWordWrap(false);
  for (int row = 0; row < table->rowCount(); ++row) {
    // Columns: the field's label, then a (in the meter), then b (to be written).
    const editor::FieldDifference& d = changes.fields[static_cast<std::size_t>(row)];
    table->setItem(row, 0, new QTableWidgetItem(ToQ(d.label)));
    table->setItem(row, 1, new QTableWidgetItem(ToQ(d.a)));
    table->setItem(row, 2, new QTableWidgetItem(ToQ(d.b)));
  }
  // Columns are first sized to their contents, and then the last one takes the remaining width.
  table->resizeColumnsToContents();
  table->horizontalHeader()->setStretchLastSection(true);
  return table;
}

}  // namespace

ChangesDialog::ChangesDialog(const editor::ImageDifference& changes, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
  setObjectName("ChangesDialog");
  setWindowTitle(ToQ(ops::kChangesTitle));
  auto* layout = new QVBoxLayout(this);
  if (changes.fields.empty()) {
    auto* none = new QLabel(ToQ(ops::kMsgNoChanges), this);
    none->setObjectName("LNoChanges");
    layout->addWidget(none);
  } else {
    layout->addWidget(new QLabel(ToQ(ops::kChangesPrompt), this));
    layout->addWidget(ChangesTable(changes, this));
    // The height grows 24 px per row from 120 and is capped at 560; for example, 10 fields give
    // 360, and 25 fields would give 720 and are held at 560. The empty case keeps the layout's own
    // size.
    resize(720, std::min(560, 120 + 24 * static_cast<int>(changes.fields.size())));
  }
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* write = buttons->addButton(ToQ(ops::kButtonWrite), QDialogButtonBox::AcceptRole);
  write->setObjectName("BWriteChanges");
  // Write is neither default nor autoDefault and Cancel is the default, so Enter cancels; writing
  // needs an explicit click.
  write->setAutoDefault(false);
  QPushButton* cancel = buttons->addButton(ToQ(ops::kButtonCancel), QDialogButtonBox::RejectRole);
  cancel->setObjectName("BCancelChanges");
  cancel->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

}  // namespace vkp::app

/*
 * Builds two dialogs over read-only tables. JournalDialog keeps the parsed journal in parsed_, and
 * Fill draws it again whenever the filter text changes, while Reload first reads the file again.
 * CompareDialog passes the source chosen in each of its two combo boxes to its loader and draws
 * the result of editor::CompareImages in three columns. The loader does all the loading and error
 * reporting, so the dialog only stops when a side comes back empty.
 */
#include "RecordsDialogs.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

#include "FileIo.h"
#include "Widgets.h"

namespace vkp::app {
namespace {

QTableWidget* MakeTable(QWidget* parent, const QStringList& headings, const char* name) {
  // Rows are added later by the callers; columns follow the headings.
  auto* table = new QTableWidget(0, static_cast<int>(headings.size()), parent);
  table->setObjectName(name);
  table->setHorizontalHeaderLabels(headings);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->verticalHeader()->hide();
  table->setWordWrap(true);
  return table;
}

void SetCell(QTableWidget* table, int row, int column, const QString& text) {
  auto* item = new QTableWidgetItem(text);
  // The tooltip repeats the text, so a cell that is cut off by its column width can still be read
  // in full.
  item->setToolTip(text);
  table->setItem(row, column, item);
}

}  // namespace

JournalDialog::JournalDialog(std::filesystem::path file, QWidget* parent)
    : QDialog(parent), file_(std::move(file)) {
  setObjectName("JournalDialog");
  setWindowTitle("Журнал изменений");
  resize(980, 480);
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout();
  top->addWidget(new QLabel("Заводской номер:", this));
  filter_ = new QLineEdit(this);
  filter_->setObjectName("EJournalSerial");
  filter_->setPlaceholderText("все приборы");
  filter_->setClearButtonEnabled(true);
  top->addWidget(filter_);
  auto* reload = new QPushButton("Обновить", this);
  top->addWidget(reload);
  top->addStretch();
  layout->addLayout(top);
  QStringList headings;
  for (std::string_view name : journal::ColumnNames())
    headings << ToQ(name);
  table_ = MakeTable(this, headings, "JournalTable");
  layout->addWidget(table_);
  status_ = new QLabel(this);
  status_->setObjectName("LJournalStatus");
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(status_);
  connect(filter_, &QLineEdit::textChanged, this, [this] { Fill(); });
  connect(reload, &QPushButton::clicked, this, &JournalDialog::Reload);
  Reload();
}

void JournalDialog::Reload() {
  const std::string failure = journal::ReadJournal(file_, parsed_);
  Fill();
  // Fill runs first and sets the record count; a read failure then replaces that status text.
  if (!failure.empty()) status_->setText(ToQ(failure));
}

void JournalDialog::SetSerialFilter(const QString& serial) {
  filter_->setText(serial);
}

void JournalDialog::Fill() {
  const std::string serial = filter_->text().trimmed().toStdString();
  // A filter that is empty after trimming shows every record; otherwise only the records of that
  // serial number are shown.
  const std::vector<journal::Record> records =
      serial.empty() ? parsed_.records : journal::FilterBySerial(parsed_.records, serial);
  table_->setRowCount(static_cast<int>(records.size()));
  for (int row = 0; row < table_->rowCount(); ++row) {
    const journal::Record& r = records[static_cast<std::size_t>(row)];
    std::string changes;
    for (const std::string& c : r.changes)
      changes += (changes.empty() ? "" : "\n") + c;
    // The order of the cells must match the order of journal::ColumnNames, which supplies the
    // headings.
    const std::string cells[journal::kColumnCount] = {
        r.time,   r.user,      r.port,   r.speed, r.address, r.identifier,
        r.serial, r.operation, r.result, changes, r.backup};
    for (int column = 0; column < journal::kColumnCount; ++column)
      SetCell(table_, row, column, ToQ(cells[column]));
  }
  table_->resizeColumnsToContents();
  table_->resizeRowsToContents();
  QString text =
      QString("Записей: %1; файл %2").arg(records.size()).arg(ToQ(config::PathToUtf8(file_)));
  // The count of damaged records is added only when the parse skipped some, for example "Записей:
  // 5; файл …; повреждённых записей пропущено: 2".
  if (parsed_.damaged > 0)
    text += QString("; повреждённых записей пропущено: %1").arg(parsed_.damaged);
  status_->setText(text);
}

CompareDialog::CompareDialog(Loader loader, QWidget* parent)
    : QDialog(parent), loader_(std::move(loader)) {
  setObjectName("CompareDialog");
  setWindowTitle("Сравнение конфигураций");
  resize(820, 460);
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout();
  // The item index is cast straight to CompareSource, so this order must stay kEditor, kMeter,
  // kFile.
  const QStringList sources = {"Редактор", "Прибор", "Файл…"};
  a_ = MakeComboBox(this);
  a_->setObjectName("CBCompareA");
  a_->addItems(sources);
  b_ = MakeComboBox(this);
  b_->setObjectName("CBCompareB");
  b_->addItems(sources);
  // Index 1 is kMeter, so by default the editor is compared with the meter.
  b_->setCurrentIndex(1);
  auto* run = new QPushButton("Сравнить", this);
  run->setObjectName("BCompareRun");
  top->addWidget(a_);
  top->addWidget(new QLabel("с", this));
  top->addWidget(b_);
  top->addWidget(run);
  top->addStretch();
  layout->addLayout(top);
  // The two blank headings are filled with the side headings by Show.
  table_ = MakeTable(this, {"Поле", "", ""}, "CompareTable");
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  layout->addWidget(table_);
  status_ = new QLabel(this);
  status_->setObjectName("LCompareStatus");
  layout->addWidget(status_);
  connect(run, &QPushButton::clicked, this, &CompareDialog::Compare);
}

void CompareDialog::SetSources(CompareSource a, CompareSource b) {
  a_->setCurrentIndex(static_cast<int>(a));
  b_->setCurrentIndex(static_cast<int>(b));
}

void CompareDialog::Compare() {
  // The old result is cleared first, so a failed load leaves an empty table. Side b is not loaded
  // when side a fails.
  table_->setRowCount(0);
  status_->clear();
  const auto a = loader_(static_cast<CompareSource>(a_->currentIndex()));
  if (!a) return;
  const auto b = loader_(static_cast<CompareSource>(b_->currentIndex()));
  if (!b) return;
  Show(editor::CompareImages(a->image, b->image), a->heading, b->heading);
}

void CompareDialog::Show(const editor::ImageDifference& diff, const QString& a, const QString& b) {
  table_->setHorizontalHeaderLabels({"Поле", a, b});
  const int fields = static_cast<int>(diff.fields.size());
  // One extra row is added only when there are differing registers outside the editor's fields.
  table_->setRowCount(fields + (diff.unmapped.empty() ? 0 : 1));
  for (int row = 0; row < fields; ++row) {
    const editor::FieldDifference& d = diff.fields[static_cast<std::size_t>(row)];
    SetCell(table_, row, 0, ToQ(d.label));
    SetCell(table_, row, 1, ToQ(d.a));
    SetCell(table_, row, 2, ToQ(d.b));
  }
  if (!diff.unmapped.empty()) {
    QStringList ranges;
    for (const config::RegisterRange& r : diff.unmapped)
      ranges << (r.first == r.last ? QString::number(r.first)
                                   : QString("%1-%2").arg(r.first).arg(r.last));
    SetCell(table_, fields, 0, "Регистры вне полей редактора");
    SetCell(table_, fields, 1, ranges.join(", "));
    SetCell(table_, fields, 2, "отличаются");
  }
  table_->resizeRowsToContents();
  status_->setText(diff.Empty() ? "Отличий нет: конфигурации совпадают."
                                : QString("Отличающихся полей: %1").arg(diff.fields.size()));
}

}  // namespace vkp::app

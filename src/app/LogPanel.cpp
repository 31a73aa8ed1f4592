/*
 * A tool window with a read-only, unwrapped, monospaced text view capped at 50000 lines, plus
 * buttons to copy all the text, save it, or clear it. Append keeps the view following new lines
 * only when it was already scrolled to the bottom. Save offers a name made of the stem and a
 * timestamp, then hands the chosen path to SaveTo, which writes through QSaveFile. ShowBeside
 * places a hidden panel next to its parent window, kept within the screen, before showing and
 * raising it.
 */
#include "LogPanel.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

namespace vkp::app {
namespace {

constexpr int kMaxLines = 50000;

}  // namespace

TLogPanel::TLogPanel(const QString& name, const QString& title, QString file_stem, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      text_(new QPlainTextEdit(this)),
      file_stem_(std::move(file_stem)) {
  setObjectName(name);
  setWindowTitle(title);
  resize(560, 360);
  text_->setObjectName("Text");
  text_->setReadOnly(true);
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Past this many lines, the oldest blocks are removed from the top.
  text_->setMaximumBlockCount(kMaxLines);
  QFont mono = text_->font();
  mono.setFamily("DejaVu Sans Mono");
  // The style hint lets Qt fall back to some monospaced font when that family is missing.
  mono.setStyleHint(QFont::Monospace);
  text_->setFont(mono);

  auto* copy = new QPushButton("&Копировать", this);
  copy->setObjectName("Copy");
  connect(copy, &QPushButton::clicked, this,
          [this] { QApplication::clipboard()->setText(text_->toPlainText()); });
  auto* save = new QPushButton("&Сохранить…", this);
  save->setObjectName("Save");
  connect(save, &QPushButton::clicked, this, &TLogPanel::Save);
  auto* clear = new QPushButton("&Очистить", this);
  clear->setObjectName("Clear");
  connect(clear, &QPushButton::clicked, text_, &QPlainTextEdit::clear);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(copy);
  buttons->addWidget(save);
  buttons->addWidget(clear);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text_, 1);
  layout->addLayout(buttons);
}

void TLogPanel::Append(const QString& line) {
  QScrollBar* bar = text_->verticalScrollBar();
  // Checked before appending, because appending raises the scroll bar's maximum.
  const bool at_end = bar->value() == bar->maximum();
  text_->appendPlainText(line);
  if (at_end) {
    // The cursor at the start of the last line: the times and directions stay in view.
    QTextCursor cursor = text_->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.movePosition(QTextCursor::StartOfBlock);
    text_->setTextCursor(cursor);
    bar->setValue(bar->maximum());
  }
}

bool TLogPanel::SaveTo(const QString& path) {
  QSaveFile file(path);
  // A newline is added so the file ends with one.
  const QByteArray bytes = (text_->toPlainText() + "\n").toUtf8();
  // QSaveFile writes to a temporary file and commit replaces the target. A short write or a failed
  // commit leaves the target untouched.
  if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit()) {
    return true;
  }
  QMessageBox::critical(this, "Ошибка",
                        "Не удалось сохранить файл\n" + QDir::toNativeSeparators(path) +
                            "\nПроверьте, что папка существует и доступна для записи.");
  return false;
}

void TLogPanel::Save() {
  const QString suggested =
      file_stem_ + QDateTime::currentDateTime().toString("-yyyy-MM-dd@hh-mm-ss") + ".txt";
  QFileDialog dialog(this, "Сохранить", suggested);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilter("Текст (*.txt)");
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  // Cancelling, or accepting with no file chosen, writes nothing.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  SaveTo(dialog.selectedFiles().front());
}

void TLogPanel::ShowBeside() {
  // Only a hidden panel is moved; a visible one keeps its place and is just raised.
  if (!isVisible() && parentWidget() != nullptr) {
    const QRect main = parentWidget()->frameGeometry();
    QPoint at(main.right() + 8, main.top());
    if (const QScreen* screen = parentWidget()->screen()) {
      const QRect free = screen->availableGeometry();
      // When the panel would pass the right edge, it goes below the main window instead.
      if (at.x() + width() > free.right()) at = QPoint(main.left(), main.bottom() + 8);
      // std::max keeps the upper bound no lower than the lower one when the panel is wider than
      // the screen. With left 0, right 1919 and width 560, x is at most 1359.
      at.setX(std::clamp(at.x(), free.left(), std::max(free.left(), free.right() - width())));
      at.setY(std::clamp(at.y(), free.top(), std::max(free.top(), free.bottom() - height())));
    }
    move(at);
  }
  show();
  raise();
}

}  // namespace vkp::app

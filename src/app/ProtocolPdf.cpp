/*
 * Renders the configuration protocol's HTML into an A4 PDF and runs the "--report" command-line
 * mode. RunReportMode has the CLI "report" command write the HTML to a temporary file, reads it
 * back and removes it. It then passes the HTML to WriteProtocolPdf, which writes beside the target
 * and renames.
 */
#include "ProtocolPdf.h"

#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>
#include <cstring>
#include <iostream>
#include <sstream>

#include "Cli.h"
#include "Locations.h"

namespace vkp::app {

bool WriteProtocolPdf(const std::string& html, const QString& path, QString* error) {
  const QString temporary = path + ".tmp";
  {
    QPdfWriter writer(temporary);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    writer.setResolution(300);
    writer.setTitle("Протокол конфигурации вычислителя ВКП-ЗРН");
    writer.setCreator("Конфигурация ВКП-ЗРН");
    QTextDocument document;
    document.setDefaultFont(QFont("DejaVu Sans", 9));
    document.setHtml(QString::fromStdString(html));
    document.print(&writer);
  }
  // QFile::rename does not overwrite an existing file, so the old one is removed first. If the
  // rename then fails, neither file remains.
  QFile::remove(path);
  // A zero-size file means nothing was rendered.
  if (QFile(temporary).size() == 0 || !QFile::rename(temporary, path)) {
    QFile::remove(temporary);
    if (error) *error = "Не удалось сохранить протокол \"" + path + "\".";
    return false;
  }
  return true;
}

bool IsReportMode(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--report") == 0) return true;
  return false;
}

int RunReportMode(const QStringList& arguments) {
  // The same document as vkpcfg report writes; only the last step differs.
  std::vector<std::string> args = {"report"};
  QString output;
  for (int i = 1; i < arguments.size(); ++i) {
    const QString& a = arguments[i];
    if (a == "--report") continue;
    // An "-o" given as the last argument passes through to the CLI untouched; output stays empty
    // and the .pdf check below returns 2.
    if ((a == "-o" || a == "--output") && i + 1 < arguments.size()) {
      output = arguments[++i];
      continue;
    }
    args.push_back(a.toStdString());
  }
  if (!output.endsWith(".pdf", Qt::CaseInsensitive)) {
    std::cerr << "Укажите файл протокола: -o ФАЙЛ.pdf\n";
    return 2;
  }
  // For example, "p.pdf" gives "p.pdf.html.tmp".
  const QString html_path = output + ".html.tmp";
  args.emplace_back("-o");
  args.push_back(html_path.toStdString());
  std::istringstream in;
  std::ostringstream err;
  const auto locations = config::ResolveLocations(config::ExecutableFolder());
  // Input is empty, and the CLI's errors are collected and printed only when it fails.
  cli::Environment env{in, std::cout, err, false, locations.data_folder};
  const int status = cli::RunCli(args, env);
  QFile html_file(html_path);
  if (status != 0 || !html_file.open(QIODevice::ReadOnly)) {
    std::cerr << err.str();
    QFile::remove(html_path);
    // Status 3 covers a CLI that succeeded but left no readable HTML.
    return status != 0 ? status : 3;
  }
  const std::string html = html_file.readAll().toStdString();
  html_file.close();
  QFile::remove(html_path);
  QString error;
  if (!WriteProtocolPdf(html, output, &error)) {
    std::cerr << error.toStdString() << '\n';
    return 3;
  }
  std::cerr << "Протокол сохранён в файл " << output.toStdString() << '\n';
  return 0;
}

}  // namespace vkp::app

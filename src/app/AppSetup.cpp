/*
 * Sets up process-wide Qt state and reads the command line, both before any window exists.
 * SetUpApplication sets the title, the C locale, the font and a Russian translator for Qt's own
 * texts, and reports whether that translation was found. ParseCommandLine fills exactly one of
 * three outcomes in CommandLine: an error, the help text, or the option values.
 */
#include "AppSetup.h"

#include <QCommandLineParser>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace vkp::app {

bool SetUpApplication(QApplication& app) {
  QCoreApplication::setApplicationName(kApplicationTitle);
  // With the C locale as the default, every QLocale built without arguments formats numbers with
  // '.' whatever the system language is.
  QLocale::setDefault(QLocale::c());
  // The window has fixed places for its controls, made for an 11-pixel font.
  QFont font = QApplication::font();
#ifndef Q_OS_WIN
  font.setFamily("DejaVu Sans");
#endif
  font.setPixelSize(11);
  QApplication::setFont(font);
  // A portable install (the Windows package) carries it in "translations" beside the program.
  auto* translator = new QTranslator(&app);
  const QLocale russian(QLocale::Russian, QLocale::Russia);
  // The || short-circuits, so Qt's installed translations are tried only when the directory beside
  // the program has no qtbase file.
  const bool loaded =
      translator->load(russian, "qtbase", "_",
                       QCoreApplication::applicationDirPath() + "/translations") ||
      translator->load(russian, "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  // The translator is parented to app, so it is freed with the application even when it is never
  // installed.
  if (loaded) app.installTranslator(translator);
  return loaded;
}

CommandLine ParseCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  const QCommandLineOption port(
      "port",
      "Выбрать порт NAME: sim (встроенный имитатор прибора), tcp://узел:порт, COM3, "
      "/dev/ttyUSB0.",
      "NAME");
  QCommandLineOption screenshots("screenshots", "Снимки окон в папку DIR.", "DIR");
  screenshots.setFlags(QCommandLineOption::HiddenFromHelp);
  QCommandLineOption self_test("self-test", "Прочитать в файл и выйти.");
  self_test.setFlags(QCommandLineOption::HiddenFromHelp);
  const QCommandLineOption help = parser.addHelpOption();
  parser.addOption(port);
  parser.addOption(screenshots);
  parser.addOption(self_test);
  CommandLine result;
  // parse() rather than process(): errors and --help are returned to the caller instead of ending
  // the process here.
  if (!parser.parse(arguments)) {
    result.error = parser.errorText();
    return result;
  }
  if (parser.isSet(help)) {
    result.help = parser.helpText();
    return result;
  }
  // Any positional argument is an error; for example "prog foo" gives "Unexpected argument: foo".
  if (!parser.positionalArguments().isEmpty()) {
    result.error = "Unexpected argument: " + parser.positionalArguments().front();
    return result;
  }
  // An option that is not given yields an empty string, or false for --self-test.
  result.port = parser.value(port);
  result.screenshots = parser.value(screenshots);
  result.self_test = parser.isSet(self_test);
  return result;
}

}  // namespace vkp::app

// Application-wide set-up shared by the program and the window tests.
#pragma once

#include <QApplication>
#include <QString>

namespace vkp::app {

// The application title before the main window replaces it with its caption.
inline constexpr const char* kApplicationTitle = "Конфигурация ВКП-ЗРН v 0.50 от 23.05.2013";

// Title, '.' as the decimal separator of every number shown, Russian texts of Qt's own
// dialogs and buttons, and a font with every Cyrillic glyph at the size the layout is made for.
// False when Qt's Russian translation could not be loaded (the buttons then read in English).
bool SetUpApplication(QApplication& app);

struct CommandLine {
  QString port;            // --port NAME: the port to preselect
  QString screenshots;     // --screenshots DIR (hidden): pictures of the windows, then exit
  bool self_test = false;  // --self-test (hidden): read to file from the port, then exit
  QString error;           // a message when the arguments were not understood
  QString help;            // --help: the text to print before exiting
};
CommandLine ParseCommandLine(const QStringList& arguments);

}  // namespace vkp::app

// The configuration program of the ВКП-ЗРН heat-meter calculator.
#include <QApplication>
#include <cstdio>
#include <memory>

#include "AppSetup.h"
#include "InProcess.h"
#include "Locations.h"
#include "MainForm.h"
#include "ProtocolPdf.h"
#include "Screenshots.h"
#include "SelfTest.h"

int main(int argc, char** argv) {
  // The protocol is printed without a window, also where there is no display.
  const bool report = vkp::app::IsReportMode(argc, argv);
  if (report && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication app(argc, argv);
  if (report) {
    vkp::sim::InstallInProcessMeter(std::make_shared<vkp::sim::Meter>());
    vkp::app::SetUpApplication(app);
    return vkp::app::RunReportMode(app.arguments());
  }
  vkp::app::SetUpApplication(app);
  const vkp::app::CommandLine command_line = vkp::app::ParseCommandLine(app.arguments());
  if (!command_line.error.isEmpty()) {
    std::fprintf(stderr, "%s\n", qPrintable(command_line.error));
    return 2;
  }
  if (!command_line.help.isEmpty()) {
    std::printf("%s", qPrintable(command_line.help));
    return 0;
  }
  // The port "sim" reaches a simulated meter, so the program can be tried without hardware.
  vkp::sim::InstallInProcessMeter(std::make_shared<vkp::sim::Meter>());
  if (!command_line.screenshots.isEmpty()) {
    return vkp::app::TakeScreenshots(command_line.screenshots);
  }

  vkp::app::TMainForm::Options options;
  options.locations = vkp::config::ResolveLocations(vkp::config::ExecutableFolder());
  options.port = command_line.port;
  vkp::app::TMainForm form(options);
  form.show();
  if (command_line.self_test) return vkp::app::RunSelfTest(form);
  return app.exec();
}

// The commissioning protocol as a PDF (A4), printed from its HTML by Qt's PDF writer; and the
// window program's mode that writes it without showing a window (--report).
#pragma once

#include <QString>
#include <QStringList>
#include <string>

namespace vkp::app {

// Writes the HTML document as an A4 PDF. False with a Russian reason in *error.
bool WriteProtocolPdf(const std::string& html, const QString& path, QString* error);

// vkp_zrn_cfg --report SOURCE -o FILE.pdf [--port P --speed S --addr A]: SOURCE is a .cx4 file
// or "meter". Returns the exit status; messages go to standard error.
int RunReportMode(const QStringList& arguments);

// True when the arguments ask for the report mode (checked before the application exists, so
// that it can run on the offscreen platform).
bool IsReportMode(int argc, char** argv);

}  // namespace vkp::app

// The subcommands; each returns the exit status.
#pragma once

#include <string>

#include "ConfigImage.h"
#include "Session.h"

namespace vkp::cli {

// The line that read and show print after the configuration.
std::string ChecksumLine(const config::ConfigImage& image);

int CmdScan(Session& session);
int CmdRead(Session& session);
int CmdWrite(Session& session);
int CmdShow(Session& session);
int CmdDiff(Session& session);
int CmdClock(Session& session);
int CmdResetIntegrators(Session& session);
int CmdCoefficients(Session& session);
int CmdJournal(Session& session);
int CmdReport(Session& session);

}  // namespace vkp::cli

// The subcommands; each returns the exit status.
#pragma once

#include "Session.h"

namespace vkp::cli {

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

/*
 * Runs one command-line invocation. RunCli parses the arguments into a Request and builds a
 * Session over it and the environment. It then dispatches to the matching Cmd function. A
 * successful run whose journal writes failed ends with kExitJournal instead of kExitOk.
 */
#include "Cli.h"

#include "Commands.h"
#include "Request.h"
#include "Session.h"

namespace vkp::cli {
namespace {

int RunCommand(Session& session) {
  switch (session.Request().command) {
    case Command::kScan:
      return CmdScan(session);
    case Command::kRead:
      return CmdRead(session);
    case Command::kWrite:
      return CmdWrite(session);
    case Command::kShow:
      return CmdShow(session);
    case Command::kDiff:
      return CmdDiff(session);
    case Command::kClock:
      return CmdClock(session);
    case Command::kResetIntegrators:
      return CmdResetIntegrators(session);
    case Command::kCoefficients:
      return CmdCoefficients(session);
    case Command::kJournal:
      return CmdJournal(session);
    case Command::kReport:
      return CmdReport(session);
  }
  // An enum value that matches no case ends as a usage error.
  return kExitUsage;
}

}  // namespace

int RunCli(const std::vector<std::string>& args, Environment& env) {
  Request request;
  int status = kExitOk;
  // When parsing stops, for an error or for help, the parser's own status is returned.
  if (!ParseCommandLine(args, request, env.out, env.err, &status)) return status;
  Session session(request, env);
  status = RunCommand(session);
  // The work is done, but its record is missing from the journal: a script must see that.
  return status == kExitOk && session.Host().JournalFailures() > 0 ? kExitJournal : status;
}

}  // namespace vkp::cli

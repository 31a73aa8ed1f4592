// The program's arguments.
#include <gtest/gtest.h>

#include "AppSetup.h"

namespace vkp::app::test {
namespace {

// Each row gives the arguments and the expected port, screenshots folder, presence of error text,
// presence of help text and self-test flag. A bare positional word such as "sim" is expected to be
// an error.
TEST(CommandLineTest, PortScreenshotsHelpAndErrors) {
  struct Case {
    QStringList arguments;
    QString port;
    QString screenshots;
    bool error;
    bool help;
    // Defaults to false, so only the last row has to state it.
    bool self_test = false;
  };
  const Case cases[] = {
      {{"vkp_zrn_cfg"}, "", "", false, false},
      {{"vkp_zrn_cfg", "--port", "sim"}, "sim", "", false, false},
      {{"vkp_zrn_cfg", "--port=tcp://10.0.0.1:502"}, "tcp://10.0.0.1:502", "", false, false},
      {{"vkp_zrn_cfg", "--screenshots", "docs", "--port", "sim"}, "sim", "docs", false, false},
      {{"vkp_zrn_cfg", "--port"}, "", "", true, false},
      {{"vkp_zrn_cfg", "--bogus"}, "", "", true, false},
      {{"vkp_zrn_cfg", "sim"}, "", "", true, false},
      {{"vkp_zrn_cfg", "--help"}, "", "", false, true},
      {{"vkp_zrn_cfg", "--port", "COM1", "--self-test"}, "COM1", "", false, false, true},
  };
  for (const Case& c : cases) {
    const CommandLine result = ParseCommandLine(c.arguments);
    // The joined arguments label each failure, so the failing row can be found.
    const std::string args = c.arguments.join(' ').toStdString();
    EXPECT_EQ(result.port, c.port) << args;
    EXPECT_EQ(result.screenshots, c.screenshots) << args;
    // error and help are texts, and only whether they are empty is compared.
    EXPECT_EQ(!result.error.isEmpty(), c.error) << args;
    EXPECT_EQ(!result.help.isEmpty(), c.help) << args;
    EXPECT_EQ(result.self_test, c.self_test) << args;
  }
}

}  // namespace
}  // namespace vkp::app::test

// --self-test (hidden): the check of an installed copy of the program, as a user would make
// it, used by the test of the Windows package.
#pragma once

namespace vkp::app {

class TMainForm;

// With the window's own settings.ini and Data folder: picks the speed shown again (which
// stores the connection settings), clicks "Прочитать в файл" for the port the window shows,
// answers each message box with its default button and prints it. Prints the file saved and
// returns 0 when the meter's configuration arrived in it, 1 otherwise (also after a minute).
int RunSelfTest(TMainForm& form);

}  // namespace vkp::app

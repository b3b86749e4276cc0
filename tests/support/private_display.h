// An X server of the test process's own. Tests that click, type or use the primary selection
// would otherwise share one display with every test running beside them: keys typed by one would
// land in another's window, and one test's selection would replace another's.
#pragma once

// Starts Xvfb on a free display and points DISPLAY at it, once per process. The server ends with
// the process (also when the process dies). 1 on success; 0 leaves DISPLAY as it was, with the
// reason on standard error.
int start_private_display();

// The automap's host in the running client: the main window's login state, command line, focus
// and automap switch, the character's stored map scale, and the wall bump through the audio
// engine while sound effects are on. GUI thread only.
#pragma once

// Installs the host; the main window calls it before it creates the automap.
void main_window_install_automap_host();

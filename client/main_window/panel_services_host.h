// The panels' services in the running client: the main window's command line, focus, messages
// and popup menu, and the character's settings. GUI thread only.
#pragma once

// Installs the services; the main window calls it before it creates the first panel.
void main_window_install_panel_services();

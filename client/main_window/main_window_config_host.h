// The settings owner's host in the client: each hook that applies a setting forwards to the
// main window, its panels, the toolkit's look or the sound code. Installed by the main window's
// constructor; before that the owner's do-nothing host serves start-up.
#pragma once

void main_window_install_config_host();

// The settings owner's host in the client: each hook that applies a setting forwards to the
// main window, its panels, the toolkit's look or the sound code. Installed by the main window's
// constructor; before that the owner's do-nothing host serves start-up.
#pragma once

void main_window_install_config_host();
// Shows in the main display what the settings told the player (tell_player) before the window
// was up: a settings file that could not be read, a settings folder passed over. The main
// window calls it once it is ready.
void main_window_show_held_messages();

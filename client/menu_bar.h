// The main window's menu bar: seven menus whose items carry the fixed vesk_mw_menu_id numbers
// (client/menu_ids.h). Labels mark their mnemonic with '&'; no item has an accelerator or a
// help text. Consecutive radio items form one group.
//
// Threads: GUI thread only.
#pragma once

class wxMenuBar;

// Appends "&File", "&Preferences", "&Themes", "&Popups", "&Maps", "Online &Info" and "&Help" to
// the bar, in this order; the "&Popups" menu holds only the greyed placeholder "Not Connected".
void fill_menu_bar(wxMenuBar *bar);

// A menu switch: the setter gets 1 when the getter gives 0, and 0 for any other value (the
// system configuration keeps any integer, so a stored 2 counts as on and switches off).
void menu_toggle_setting(int (*get)(), void (*set)(int));

// Ticks a check item or selects a radio item by id; nothing when the bar lacks the item.
void menu_bar_check(wxMenuBar *bar, int id, int on);
// Enables the map-size items (73 to 77) exactly when the automap is shown.
void menu_bar_enable_map_sizes(wxMenuBar *bar, int automap_shown);

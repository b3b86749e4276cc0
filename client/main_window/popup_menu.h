// The "&Popups" menu of the main window's menu bar: one checkable item per popup window (the
// newest first, at most 16 since the last rebuild), "&Reset Window Positions" below them, and
// the single disabled "Not Connected" while there are none. The item ids run from
// MENU_POPUP_FIRST in creation order; popup_menu_button finds the button of an item.
//
// Threads: GUI thread only.
#pragma once

class wxMenuBar;
class vesk_popup_button;

// Adds the button's item, its label as the text shown as written ('&' is no mnemonic mark, a
// TAB shows as a blank). Nothing without a "&Popups" menu.
void popup_menu_add_item(wxMenuBar *bar, vesk_popup_button *button);
// Checks or unchecks the item whose text is the label.
void popup_menu_set_check(wxMenuBar *bar, const char *label, int flag);
// Replaces the menu by one holding only "Not Connected" and forgets every item.
void popup_menu_rebuild(wxMenuBar *bar);
// The button of a popup item id (MENU_POPUP_FIRST..MENU_POPUP_LAST), or null.
vesk_popup_button *popup_menu_button(int id);
// Items added since the last rebuild.
int popup_menu_count();
// A "&Popups" menu command: an item toggles its window, the reset item puts every window back
// at (48, 48). Other ids are ignored.
class vesk_popup_manager;
void popup_menu_handle(int id, vesk_popup_manager *manager);

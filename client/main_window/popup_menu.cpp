/*
 * Keeps the popup items of the menu bar and a table that leads from an item's id back to its
 * button. Adding a button takes the next free slot, and the slot number plus MENU_POPUP_FIRST
 * becomes the item's id; a menu command walks the same way back and toggles the button found. The
 * slot count and the table are shared by all functions here and start afresh only with a rebuild.
 * The table holds plain pointers and owns no button, so a rebuild has to come before a command can
 * reach a button already deleted.
 */
#include "client/main_window/popup_menu.h"

#include <wx/menu.h>

#include "client/main_window/popup_manager.h"
#include "client/menu_ids.h"
#include "foundation/library_notify.h"

namespace {

// Both ends count: ids 96 to 111 give 16 slots.
constexpr int kMaxPopupItems = MENU_POPUP_LAST - MENU_POPUP_FIRST + 1;
// The next free slot and also the limit for valid ids; it goes back only in a rebuild.
int item_count = 0;
vesk_popup_button *item_buttons[kMaxPopupItems];

wxMenu *find_popups_menu(wxMenuBar *bar, int *position) {
  if (!bar) return nullptr;
  int index = bar->FindMenu("&Popups");
  if (index == wxNOT_FOUND) index = bar->FindMenu("Popups");
  if (index == wxNOT_FOUND) return nullptr;
  if (position) *position = index;
  return bar->GetMenu(index);
}

// The item text that shows a popup's name as written: the menu would take '&' as the mark of
// a mnemonic and a TAB as the start of an accelerator. A name that is not UTF-8 shows its
// bytes one by one rather than nothing.
wxString item_text(const char *label) {
  wxString name = wxString::FromUTF8(label);
  // FromUTF8 gives an empty string for malformed bytes, so an empty result from a label that is
  // not empty marks a bad name.
  if (name.empty() && *label) name = wxString(label, wxConvISO8859_1);
  name.Replace("&", "&&");
  name.Replace("\t", " ");
  return name;
}

}  // namespace

void popup_menu_add_item(wxMenuBar *bar, vesk_popup_button *button) {
  wxMenu *menu = find_popups_menu(bar, nullptr);
  if (!menu) return;
  if (menu->FindItem(MENU_POPUP_NOT_CONNECTED)) menu->Destroy(MENU_POPUP_NOT_CONNECTED);
  // The separator and reset item are appended once, with the first popup; later items go in above
  // them.
  if (!menu->FindItem(MENU_POPUP_RESET_POSITIONS)) {
    menu->AppendSeparator();
    menu->Append(MENU_POPUP_RESET_POSITIONS, "&Reset Window Positions");
  }
  if (item_count > kMaxPopupItems - 1) {
    if (debug_level > 1) debug_printf("vesk_mw::add_popup_menu_item : too many popup windows!\n");
    return;
  }
  // Position 0 puts the newest on top while ids follow creation: the third popup gets id 98 and
  // stands first.
  menu->InsertCheckItem(0, MENU_POPUP_FIRST + item_count, item_text(button->name.c_str()), "");
  item_buttons[item_count++] = button;
}

void popup_menu_set_check(wxMenuBar *bar, const char *label, int flag) {
  wxMenu *menu = find_popups_menu(bar, nullptr);
  if (!menu || !label) return;
  // Items carry the escaped text, so the label must pass through the same conversion to match:
  // "A&B" is looked for as "A&&B".
  const wxString text = item_text(label);
  for (wxMenuItem *item : menu->GetMenuItems()) {
    if (item->IsCheckable() && item->GetItemLabel() == text) {
      item->Check(flag != 0);
      return;
    }
  }
}

void popup_menu_rebuild(wxMenuBar *bar) {
  // The table is emptied before the menu is looked up, so the pointers are dropped even when there
  // is no menu to replace.
  item_count = 0;
  for (vesk_popup_button *&button : item_buttons) button = nullptr;
  int position = 0;
  if (!find_popups_menu(bar, &position)) return;
  wxMenu *menu = new wxMenu;
  menu->Append(MENU_POPUP_NOT_CONNECTED, "Not Connected");
  menu->Enable(MENU_POPUP_NOT_CONNECTED, false);
  // Replace hands the old menu back to the caller, who must delete it; its items go with it.
  delete bar->Replace(position, menu, "&Popups");
}

vesk_popup_button *popup_menu_button(int id) {
  // Bounded by the items added, not by the table's size: with three items only 96 to 98 give a
  // button.
  if (id < MENU_POPUP_FIRST || id >= MENU_POPUP_FIRST + item_count) return nullptr;
  return item_buttons[id - MENU_POPUP_FIRST];
}

int popup_menu_count() { return item_count; }

void popup_menu_handle(int id, vesk_popup_manager *manager) {
  if (id == MENU_POPUP_RESET_POSITIONS) {
    if (manager) manager->reset_window_positions();
    return;
  }
  if (vesk_popup_button *button = popup_menu_button(id)) button->toggle_state();
}

/*
 * Builds the main window's menus from short tables of id, label and kind, and later changes the
 * state of single items by id. Submenus are put together first and then appended to a parent menu
 * or to the bar, which owns them from then on. The functions after fill_menu_bar keep no state of
 * their own: the ticks and the greying live in the menu items, and the settings behind the getter
 * and setter passed in. Items are found by id, so an entry may move within the tables without its
 * id changing.
 */
#include "client/menu_bar.h"

#include <wx/menu.h>

#include "client/menu_ids.h"

namespace {

// One table row. Zero can mark a separator because the command ids start at 1; a separator's label
// and kind are not read.
struct item {
  int id;  // 0: a separator
  const char *label;
  wxItemKind kind;
};

// Appends after whatever the menu already holds, so a menu can mix nested submenus with plain
// rows. Radio rows standing side by side become one exclusive group; a separator or a row of
// another kind between them would split it.
void append_items(wxMenu *menu, std::initializer_list<item> items) {
  for (const item &i : items) {
    if (!i.id)
      menu->AppendSeparator();
    else
      menu->Append(i.id, wxString::FromUTF8(i.label), wxEmptyString, i.kind);
  }
}

// The new menu belongs to the caller until it is appended to a bar or to another menu.
wxMenu *submenu(std::initializer_list<item> items) {
  wxMenu *menu = new wxMenu;
  append_items(menu, items);
  return menu;
}

// Short names for the kinds keep the tables below readable: a plain command, an item with its own
// tick, and one choice out of a group.
constexpr wxItemKind N = wxITEM_NORMAL;
constexpr wxItemKind C = wxITEM_CHECK;
constexpr wxItemKind R = wxITEM_RADIO;
// The null label is harmless because append_items tests the id before it touches the label.
const item SEP = {0, nullptr, N};

// The order is tied to the ids: the position here is added to the first id of a colour range.
// "Green" at position 4 gets 38 + 4 = 42 as a background and 47 + 4 = 51 as a button colour.
// Reordering the labels alone would make items set a different colour from the one they name.
const char *const kColorLabels[] = {"Red",  "Brown", "Yellow", "YGreen", "Green",
                                    "Cyan", "Blue",  "Purple", "Grey"};

// Takes nine consecutive ids from first_id, one for each label; a further colour needs the label,
// the loop's limit and a free id in both ranges. Each call makes a separate menu, so button and
// background colours are chosen independently.
wxMenu *color_menu(int first_id) {
  wxMenu *menu = new wxMenu;
  for (int i = 0; i < 9; i++) menu->Append(first_id + i, kColorLabels[i], wxEmptyString, R);
  return menu;
}

}  // namespace

// Expects a bar that is not null and has none of these menus yet, since each call appends a full
// set.
void fill_menu_bar(wxMenuBar *bar) {
  bar->Append(submenu({{MENU_FILE_CONNECT, "&Connect", N},
                       {MENU_FILE_DISCONNECT, "&Disconnect", N},
                       SEP,
                       {MENU_FILE_SAVE_LOGFILE, "&Save Logfile", N},
                       SEP,
                       {MENU_FILE_CLEAR_SCROLLBACK, "C&lear Scrollback", N},
                       SEP,
                       {MENU_FILE_SAVE_AND_QUIT, "Save and &Quit", N}}),
              "&File");

  wxMenu *preferences = new wxMenu;
  // The entry that opens a submenu is no command itself, so wxID_ANY lets the library pick an id
  // for it.
  preferences->Append(wxID_ANY, "Layout",
                      submenu({{MENU_LAYOUT_EMBEDDED, "Embedded", R},
                               {MENU_LAYOUT_LEFT_TOP, "Left Top", R},
                               {MENU_LAYOUT_LEFT_BOTTOM, "Left Bottom", R}}));
  preferences->AppendSeparator();
  // Ids do not follow the position: "Vertical" stands second with 21, "Horizontal" third with 20.
  // "Bar Invert" is a check item and so stays outside the group of the three radio items above it.
  preferences->Append(wxID_ANY, "Group Display",
                      submenu({{MENU_GROUP_OFF, "Off", R},
                               {MENU_GROUP_VERTICAL, "Vertical", R},
                               {MENU_GROUP_HORIZONTAL, "Horizontal", R},
                               {MENU_GROUP_BAR_INVERT, "Bar Invert", C}}));
  append_items(preferences, {{MENU_STATUS_BAR, "&Status Bar", C},
                             {MENU_SKY_BAR, "S&ky Bar", C},
                             {MENU_HP_BAR, "HP Bar", C},
                             {MENU_ENEMY_HP_BAR, "Enemy HP Bar", C},
                             {MENU_EXP_BAR, "E&xp Bar", C},
                             {MENU_COLOR_FLASH, "Show &Color Flash Events", C},
                             SEP,
                             {MENU_CHANNEL_WINDOW, "Tabbed &Channel Window", C},
                             {MENU_CHANNEL_DUPE, "D&uplicate Channel Sends in Main Window", C},
                             SEP,
                             {MENU_POPUP_BUTTONS, "&Popup Buttons", C},
                             {MENU_FKEY_BUTTONS, "&Function Key Buttons", C},
                             {MENU_DIRECTION_BUTTONS, "&Direction Buttons", C},
                             {MENU_HINT_BUTTONS, "&Hint Buttons", C},
                             {MENU_TOOLTIPS, "&Tooltips", C},
                             SEP,
                             {MENU_SELECT_LAST_COMMAND, "Select &Last Command", C},
                             {MENU_LOCAL_ECHO, "&Enable Local Echo", C},
                             {MENU_COMMAND_SEPARATOR, "Command Separator", C},
                             {MENU_KEYPAD_WALKING, "Move Using &Number Pad", C},
                             SEP,
                             {MENU_MAIN_SCROLLBAR, "Main Scrollbar", C},
                             {MENU_LOCKING_SCROLLBACK, "Locking Scrollback", C},
                             {MENU_URL_LINKING, "Enable URL Linking", C},
                             SEP,
                             {MENU_ENABLE_SOUNDS, "Enable Sounds", C},
                             {MENU_ENABLE_MUSIC, "Enable Music", C},
                             SEP,
                             {MENU_DEFAULT_PREFERENCES, "Use Default Preferences", N}});
  bar->Append(preferences, "&Preferences");

  wxMenu *themes = new wxMenu;
  themes->Append(wxID_ANY, "Button Colors", color_menu(MENU_BUTTON_RED));
  themes->Append(wxID_ANY, "Background Colors", color_menu(MENU_BACKGROUND_RED));
  themes->Append(wxID_ANY, "Background Styles",
                 submenu({{MENU_STYLE_NONE, "None", R},
                          {MENU_STYLE_SOLID, "Solid", R},
                          {MENU_STYLE_MAZE1, "Maze1", R},
                          {MENU_STYLE_MAZE2, "Maze2", R},
                          {MENU_STYLE_MAZE3, "Maze3", R},
                          {MENU_STYLE_BUBBLES, "Bubbles", R}}));
  // The closing separator sets the default command apart from the font entries that follow.
  append_items(themes, {{MENU_DEFAULT_THEME, "Default Color/Background", N}, SEP});
  themes->Append(wxID_ANY, "Font Colors",
                 submenu({{MENU_FONT_COLORS_DEFAULT, "Default", R},
                          {MENU_FONT_COLORS_ZMUD, "ZMud Font Colors", R},
                          {MENU_FONT_COLORS_GMUD, "GMud Font Colors", R},
                          {MENU_FONT_COLORS_BRIGHT, "Bright Font Colors", R}}));
  append_items(themes, {{MENU_FONT_BIGGER, "Bigger Font", N},
                        {MENU_FONT_SMALLER, "Smaller Font", N},
                        {MENU_COMPACT_FONT, "Compact Font", C},
                        SEP,
                        {MENU_CHANGE_FONT, "Change &Font", N},
                        {MENU_CHANGE_BUTTON_FONT, "Change &Button/UI Font", N}});
  bar->Append(themes, "&Themes");

  // popup_menu.cpp finds this menu by its title and removes the placeholder by its id as the first
  // popup is added. With another title here, popup windows would get no items.
  bar->Append(submenu({{MENU_POPUP_NOT_CONNECTED, "Not Connected", N}}), "&Popups");
  // Must follow the Append, because the bar looks for the id among the menus attached to it.
  bar->Enable(MENU_POPUP_NOT_CONNECTED, false);

  bar->Append(submenu({{MENU_WEB_MAPS, "&Online Maps", N},
                       SEP,
                       {MENU_AUTOMAP, "&Automap", C},
                       {MENU_AUTOMAP_DOCKED, "Docked Map", C},
                       SEP,
                       {MENU_MAP_BIG, "Big Map", N},
                       {MENU_MAP_MEDIUM, "Medium Map", N},
                       {MENU_MAP_SMALL, "Small Map", N},
                       SEP,
                       {MENU_MAP_INCREASE, "Increase Map Size", N},
                       {MENU_MAP_DECREASE, "Decrease Map Size", N}}),
              "&Maps");

  // MENU_WEB_MAPS stands here a second time, after "&Maps"; both items send the same command, and
  // a lookup by id on the bar meets the one in "&Maps" first.
  bar->Append(submenu({{MENU_WEB_SITE, "Quellmoor &Web Site", N},
                       {MENU_WEB_FORUMS, "Player &Forums", N},
                       {MENU_WEB_HELP_SEARCH, "&Help Search", N},
                       SEP,
                       {MENU_WEB_MAPS, "&Maps", N},
                       {MENU_WEB_QUESTS, "&Quests", N},
                       {MENU_WEB_SPELLS, "S&pells and Skills", N},
                       {MENU_WEB_SHOPS, "&Shops and Stores", N},
                       SEP,
                       {MENU_WEB_RULES, "Game &Rules", N},
                       {MENU_WEB_COMMANDS, "All &Commands", N},
                       {MENU_WEB_SOCIALS, "S&ocials", N},
                       {MENU_WEB_FAQ, "F.A.&Q.", N},
                       SEP,
                       {MENU_WEB_CHANGES, "Recent &Changes", N}}),
              "Online &Info");

  bar->Append(submenu({{MENU_HELP_KEYBOARD, "&Keyboard Shortcuts", N},
                       {MENU_HELP_BASIC_COMMANDS, "&Basic Commands", N},
                       {MENU_HELP_MORE_COMMANDS, "&More Commands", N},
                       SEP,
                       {MENU_HELP_ABOUT, "&About", N}}),
              "&Help");
}

// Changes the setting only; the item's tick is not touched here.
void menu_toggle_setting(int (*get)(), void (*set)(int)) { set(get() ? 0 : 1); }

// The lookup reaches into submenus too. A plain command is passed over, as it can hold no tick.
void menu_bar_check(wxMenuBar *bar, int id, int on) {
  if (!bar) return;
  wxMenuItem *item = bar->FindItem(id);
  if (!item || !item->IsCheckable()) return;
  // A radio item cannot be unchecked directly; selecting another of its group does that.
  if (item->IsRadio() && !on) return;
  item->Check(on != 0);
}

// Any value but 0 counts as shown.
void menu_bar_enable_map_sizes(wxMenuBar *bar, int automap_shown) {
  if (!bar) return;
  // Relies on the five map-size ids being consecutive, 73 to 77; an id put between them would be
  // greyed along with them. Each is looked up first because Enable expects the item to exist.
  for (int id = MENU_MAP_BIG; id <= MENU_MAP_DECREASE; id++)
    if (bar->FindItem(id)) bar->Enable(id, automap_shown != 0);
}

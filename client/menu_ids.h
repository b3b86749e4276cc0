// Command ids of the main window's menu bar, its popup-window items and its two timers. The
// numbers are fixed: the event table binds handlers by them, the settings code ticks items by
// them, and the popup manager numbers its items from MENU_POPUP_FIRST.
#pragma once

enum vesk_mw_menu_id : int {
  // "&File"
  MENU_FILE_CONNECT = 1,
  MENU_FILE_DISCONNECT = 2,
  MENU_FILE_SAVE_LOGFILE = 3,
  MENU_FILE_SAVE_AND_QUIT = 4,
  MENU_PROGRAM_EXIT = 5,  // bound, no menu item
  MENU_FILE_CLEAR_SCROLLBACK = 6,

  // "&Preferences"
  MENU_LAYOUT_EMBEDDED = 7,
  MENU_LAYOUT_LEFT_TOP = 8,
  MENU_LAYOUT_LEFT_BOTTOM = 9,
  MENU_POPUP_BUTTONS = 10,
  MENU_HINT_BUTTONS = 11,
  MENU_DIRECTION_BUTTONS = 12,
  MENU_FKEY_BUTTONS = 13,
  MENU_STATUS_BAR = 14,
  MENU_SKY_BAR = 15,
  MENU_HP_BAR = 16,
  MENU_EXP_BAR = 17,
  MENU_ENEMY_HP_BAR = 18,
  MENU_GROUP_OFF = 19,
  MENU_GROUP_HORIZONTAL = 20,
  MENU_GROUP_VERTICAL = 21,
  MENU_GROUP_BAR_INVERT = 22,
  MENU_CHANNEL_WINDOW = 23,
  MENU_CHANNEL_DUPE = 24,
  MENU_COLOR_FLASH = 25,
  MENU_TOOLTIPS = 26,
  MENU_SELECT_LAST_COMMAND = 27,
  MENU_COMMAND_SEPARATOR = 28,
  MENU_LOCAL_ECHO = 29,
  MENU_KEYPAD_WALKING = 30,
  MENU_MAIN_SCROLLBAR = 31,
  MENU_LOCKING_SCROLLBACK = 32,
  MENU_URL_LINKING = 33,
  MENU_COMPACT_FONT = 34,
  MENU_ENABLE_SOUNDS = 35,
  MENU_ENABLE_MUSIC = 36,
  MENU_DEFAULT_PREFERENCES = 37,

  // "&Themes": background colours 38-46 and button colours 47-55 in the order red, brown,
  // yellow, ygreen, green, cyan, blue, purple, grey.
  MENU_BACKGROUND_RED = 38,
  MENU_BACKGROUND_GREY = 46,
  MENU_BUTTON_RED = 47,
  MENU_BUTTON_GREY = 55,
  MENU_STYLE_NONE = 56,
  MENU_STYLE_SOLID = 57,
  MENU_STYLE_MAZE1 = 58,
  MENU_STYLE_MAZE2 = 59,
  MENU_STYLE_MAZE3 = 60,
  MENU_STYLE_BUBBLES = 61,
  MENU_DEFAULT_THEME = 62,
  MENU_FONT_COLORS_DEFAULT = 63,
  MENU_FONT_COLORS_ZMUD = 64,
  MENU_FONT_COLORS_GMUD = 65,
  MENU_FONT_COLORS_BRIGHT = 66,
  MENU_FONT_BIGGER = 67,
  MENU_FONT_SMALLER = 68,
  MENU_CHANGE_FONT = 69,
  MENU_CHANGE_BUTTON_FONT = 70,

  // "&Maps"
  MENU_AUTOMAP = 71,
  MENU_AUTOMAP_DOCKED = 72,
  MENU_MAP_BIG = 73,
  MENU_MAP_MEDIUM = 74,
  MENU_MAP_SMALL = 75,
  MENU_MAP_INCREASE = 76,
  MENU_MAP_DECREASE = 77,

  // "&Help"
  MENU_HELP_KEYBOARD = 78,
  MENU_HELP_BASIC_COMMANDS = 79,
  MENU_HELP_MORE_COMMANDS = 80,

  // "Online &Info" (83 and 89 are bound without an item; 85 also stands in "&Maps")
  MENU_WEB_SITE = 81,
  MENU_WEB_FORUMS = 82,
  MENU_WEB_GUIDES = 83,
  MENU_WEB_HELP_SEARCH = 84,
  MENU_WEB_MAPS = 85,
  MENU_WEB_SHOPS = 86,
  MENU_WEB_SPELLS = 87,
  MENU_WEB_QUESTS = 88,
  MENU_WEB_AREAS = 89,
  MENU_WEB_RULES = 90,
  MENU_WEB_COMMANDS = 91,
  MENU_WEB_SOCIALS = 92,
  MENU_WEB_FAQ = 93,
  MENU_WEB_CHANGES = 94,
  MENU_HELP_ABOUT = 95,

  // "&Popups": one checkable item per popup window, then the placeholder and the reset item.
  MENU_POPUP_FIRST = 96,
  MENU_POPUP_LAST = 111,
  MENU_POPUP_NOT_CONNECTED = 112,
  MENU_POPUP_RESET_POSITIONS = 113,

  // The main window's timers.
  MENU_TIMER_TICK = 114,
  MENU_TIMER_SAVE = 115,
};

// Number of items the menu bar can carry (ids 1 to 95).
constexpr int kMenuBarLastId = 95;

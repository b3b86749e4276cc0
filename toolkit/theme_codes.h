// The codes of the nine colour themes, shared by the background and the button themes and stored
// in the character settings. The themes are listed in this order everywhere.
#pragma once

enum vesk_theme_code {
  VESK_THEME_RED = 2,
  VESK_THEME_BROWN = 40,
  VESK_THEME_YELLOW = 0,
  VESK_THEME_YGREEN = 50,
  VESK_THEME_GREEN = 60,
  VESK_THEME_CYAN = 70,
  VESK_THEME_BLUE = 1,
  VESK_THEME_PURPLE = 80,
  VESK_THEME_GREY = 90,
};

constexpr int VESK_THEME_COUNT = 9;
constexpr int vesk_theme_codes[VESK_THEME_COUNT] = {
    VESK_THEME_RED,  VESK_THEME_BROWN, VESK_THEME_YELLOW, VESK_THEME_YGREEN, VESK_THEME_GREEN,
    VESK_THEME_CYAN, VESK_THEME_BLUE,  VESK_THEME_PURPLE, VESK_THEME_GREY};
constexpr const char *vesk_theme_names[VESK_THEME_COUNT] = {
    "red", "brown", "yellow", "ygreen", "green", "cyan", "blue", "purple", "grey"};

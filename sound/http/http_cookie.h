// Cookie records of the HTTP message engine: the incoming list (parsed from received "Cookie:"
// lines) and the outgoing list (sent as "Set-Cookie:" lines). The engine owns both lists; new
// records go to the front. Keys compare case-insensitively as words.
//
// No field may carry a line break, which would add a header line of the text's choosing:
// setters refuse such text, as they refuse text too long for the field.
#pragma once

struct vesk_http_cookie {
  vesk_http_cookie *next = nullptr;
  int secure = 0;
  int max_age = 0;
  char key[64] = {};
  char domain[64] = {};
  char value[256] = {};

  // 1 stored; 0, the field unchanged, after a softfail report for a text that is too long or
  // holds CR or LF. A null text empties the field.
  int set_key(const char *text);
  int set_domain(const char *text);
  int set_value(const char *text);

  // The record with that key in the list, or a new one put at the front with the key; then
  // value, domain (null: empty), max age and secure are set. A refused key leaves a new
  // record's key empty. Returns the record.
  static vesk_http_cookie *add_or_update(vesk_http_cookie **list, const char *key,
                                         const char *value, const char *domain, int max_age,
                                         int secure);
  static vesk_http_cookie *find(vesk_http_cookie *list, const char *key);
  static void free_list(vesk_http_cookie **list);
};


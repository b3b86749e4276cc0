/*
 * Parses received cookie text into one linked list and writes another out as response header
 * lines. Both lists gain records through add_or_update, which changes an existing key in place, so
 * parsing a key again replaces its value. Texts enter the records through set_field, which is what
 * lets append_set_cookie_lines write them out without further checks for line breaks. The records
 * are heap objects owned by their list.
 */
#include "sound/http/http_cookie.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "foundation/library_notify.h"
#include "foundation/string_buffer.h"
#include "foundation/words.h"
#include "sound/http/http_message_engine.h"

namespace {

// Copies text into field (size bytes) unless it is too long or holds a line break; reports the
// refusal under the operation's name.
int set_field(char *field, int size, const char *text, const char *operation) {
  if (!text) {
    field[0] = 0;
    return 1;
  }
  // One byte is reserved for the terminator: a 64-byte key takes 63 characters and refuses 64.
  // Text that does not fit is refused whole, never cut.
  int too_long = strlen(text) > static_cast<size_t>(size - 1);
  if (too_long || http_text_has_line_break(text)) {
    vesk_fixed_string message("Error in ");
    message.append(operation);
    message.append(too_long ? " - incoming string '" : " - line break in incoming string '");
    message.append(text);
    message.append(too_long ? "' too long." : "'.");
    app_hook_library_notify(message.data(), NOTIFY_SOFTFAIL, NOTIFY_MODULE_VESK_HTTP);
    return 0;
  }
  memcpy(field, text, strlen(text) + 1);
  return 1;
}

}  // namespace

int vesk_http_cookie::set_key(const char *text) {
  return set_field(key, sizeof key, text, "vesk_http_cookie::set_key()");
}

int vesk_http_cookie::set_domain(const char *text) {
  return set_field(domain, sizeof domain, text, "vesk_http_cookie::set_domain()");
}

int vesk_http_cookie::set_value(const char *text) {
  return set_field(value, sizeof value, text, "vesk_http_cookie::set_value()");
}

vesk_http_cookie *vesk_http_cookie::find(vesk_http_cookie *list, const char *key) {
  for (vesk_http_cookie *c = list; c; c = c->next)
    if (same_word(c->key, key)) return c;
  return nullptr;
}

vesk_http_cookie *vesk_http_cookie::add_or_update(vesk_http_cookie **list, const char *key,
                                                  const char *value, const char *domain,
                                                  int max_age, int secure) {
  vesk_http_cookie *cookie = find(*list, key);
  if (!cookie) {
    cookie = new vesk_http_cookie;
    cookie->set_key(key);
    // New records go to the front, so append_set_cookie_lines writes the newest cookie first; an
    // updated record keeps its place.
    cookie->next = *list;
    *list = cookie;
  }
  cookie->set_value(value);
  cookie->set_domain(domain);
  cookie->max_age = max_age;
  cookie->secure = secure;
  return cookie;
}

void vesk_http_cookie::free_list(vesk_http_cookie **list) {
  while (*list) {
    // The link is read before the record is deleted. The list ends up null, so freeing it again
    // does nothing.
    vesk_http_cookie *next = (*list)->next;
    delete *list;
    *list = next;
  }
}

int vesk_http_data_processor_oline::set_cookie_prefix(const char *prefix) {
  return set_field(cookie_prefix, sizeof cookie_prefix, prefix,
                   "vesk_http_cookie::set_cookie_prefix()");
}

void vesk_http_data_processor_oline::set_incoming_cookie(const char *key, const char *value) {
  vesk_http_cookie::add_or_update(&incoming_cookies, key, value, nullptr, 0, 0);
}

void vesk_http_data_processor_oline::set_outgoing_cookie(const char *key, const char *value,
                                                         const char *domain, int max_age,
                                                         int secure) {
  vesk_http_cookie::add_or_update(&outgoing_cookies, key, value, domain, max_age, secure);
}

void vesk_http_data_processor_oline::clear_outgoing_cookie(const char *key, const char *domain) {
  // A Max-Age of 0 makes the browser drop its cookie. The record therefore stays in the outgoing
  // list to be sent, and the domain must be the one the cookie was set with.
  vesk_http_cookie::add_or_update(&outgoing_cookies, key, "", domain, 0, 0);
}

const char *vesk_http_data_processor_oline::get_incoming_cookie(const char *key) const {
  vesk_http_cookie *c = vesk_http_cookie::find(incoming_cookies, key);
  // The pointer leads into the record, so it holds only until that cookie is removed, and its text
  // changes when the cookie is updated.
  return c ? c->value : nullptr;
}

const char *vesk_http_data_processor_oline::get_outgoing_cookie(const char *key) const {
  vesk_http_cookie *c = vesk_http_cookie::find(outgoing_cookies, key);
  return c ? c->value : nullptr;
}

void vesk_http_data_processor_oline::remove_incoming_cookie(const char *key) {
  // Walks the links rather than the records, so unhooking the first record needs no special case:
  // link then points at incoming_cookies itself.
  for (vesk_http_cookie **link = &incoming_cookies; *link; link = &(*link)->next) {
    if (same_word((*link)->key, key)) {
      vesk_http_cookie *gone = *link;
      *link = gone->next;
      delete gone;
      return;
    }
  }
}

// With the prefix "app_", the text "app_id=42; theme=dark" stores "id" with the value "42", skips
// "theme" and returns 1. A key without '=' gets an empty value, and a value keeps any further '='
// but ends at a blank. Repeated keys each count, though they share one record.
int vesk_http_data_processor_oline::parse_cookie_header(const char *text) {
  if (!text || !*text) return 0;
  int stored = 0;
  const char *p = text;
  size_t prefix_length = strlen(cookie_prefix);
  for (;;) {
    while (*p == ' ' || *p == ';') p++;
    if (!*p) break;
    vesk_fixed_string key;
    vesk_fixed_string value;
    while (*p && *p != ' ' && *p != ';' && *p != '=') key.append_char(*p++);
    if (*p == '=') {
      p++;
      while (*p && *p != ' ' && *p != ';') value.append_char(*p++);
    }
    const char *name = key.data();
    if (prefix_length) {
      // The pair has already been consumed, so the loop goes on with the next one.
      if (strncasecmp(name, cookie_prefix, prefix_length) != 0) continue;
      name += prefix_length;
    }
    set_incoming_cookie(name, value.data());
    stored++;
  }
  return stored;
}

void vesk_http_data_processor_oline::append_set_cookie_lines(vesk_string_buffer &text) const {
  for (const vesk_http_cookie *c = outgoing_cookies; c; c = c->next) {
    text.append("Set-Cookie: ");
    text.append(cookie_prefix);
    text.append(c->key);
    text.append("=");
    text.append(c->value);
    text.append("; Domain=");
    text.append(c->domain);
    // Max-Age is written for each cookie, so a cookie meant to last needs a positive max_age.
    text.append("; Path=/; Max-Age=");
    text.append_int(c->max_age);
    text.append("; HttpOnly");
    if (c->secure) text.append("; Secure");
    text.append("\r\n");
  }
}

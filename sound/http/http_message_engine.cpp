/*
 * Turns a byte stream into HTTP messages and back without touching a socket. Builders such as
 * start_request put header text into tx_queue, fill_content_body adds body bytes from a callback,
 * and the owner fetches the result with get_tx_data. Received bytes enter through process_rx_data,
 * which repeats small steps: lines are assembled and parsed until the empty line, then body bytes
 * go to the callbacks by length, by chunks or without a known end. A failure while receiving sets
 * broken, after which both directions answer -1 until reset.
 */
#include "sound/http/http_message_engine.h"

#include <strings.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "foundation/library_notify.h"
#include "foundation/number_parse.h"
#include "foundation/text_copy.h"
#include "foundation/words.h"
#include "sound/http/http_cookie.h"

namespace {

// A receive step that takes no bytes is repeated on the same data; more than this many in a row
// would mean the machine is stuck, which is treated as a fatal error instead of a hang.
constexpr int MAX_EMPTY_STEPS = 8;

void notify_http(const char *text, int level) {
  app_hook_library_notify(text, level, NOTIFY_MODULE_VESK_HTTP);
}

void notify_http_line(const char *prefix, const char *line, int level) {
  vesk_fixed_string text(prefix);
  text.append(line);
  notify_http(text.data(), level);
}

// The prefix may end inside a word: "HTTP/" matches "http/1.1 200 OK".
int starts_with_nocase(const char *text, const char *prefix) {
  return strncasecmp(text, prefix, strlen(prefix)) == 0;
}

// Copies the value of a header (everything after the name and its blanks) with ',' and ';' made
// blanks; size is the destination's size.
void copy_blanked_value(char *destination, const char *value, int size) {
  safe_strcpy(destination, value, size);
  for (char *p = destination; *p; p++)
    if (*p == ',' || *p == ';') *p = ' ';
}

// First word of text into out (size bytes, cut when longer).
void copy_word(char *out, const char *text, int size) {
  // size must be at least 1, because the closing NUL is written in every case. Text that starts
  // with a separator gives an empty word.
  int n = 0;
  while (text[n] && !vesk_is_word_separator(text[n]) && n < size - 1) {
    out[n] = text[n];
    n++;
  }
  out[n] = 0;
}

int is_hex_digit(char c, int *value) {
  if (c >= '0' && c <= '9') {
    *value = c - '0';
  } else if (c >= 'a' && c <= 'f') {
    *value = c - 'a' + 10;
  } else if (c >= 'A' && c <= 'F') {
    *value = c - 'A' + 10;
  } else {
    // *value stays unset here, so a caller may read it only after a 1.
    return 0;
  }
  return 1;
}

// A chunk size line: optional blanks, hexadecimal digits (anything after them, such as chunk
// extensions, is ignored). 0 when there is no digit or the size does not fit an int.
int parse_chunk_size(const char *line, int *size) {
  while (*line == ' ' || *line == '\t') line++;
  long long value = 0;
  int digit;
  int digits = 0;
  while (is_hex_digit(*line, &digit)) {
    value = value * 16 + digit;
    // Testing after every digit keeps value small enough that the next multiplication cannot
    // overflow a long long. "1a;x" gives 1, then 26, and stops at ';', while "80000000" reaches
    // 2147483648 and is refused.
    if (value > INT_MAX) return 0;
    digits++;
    line++;
  }
  if (!digits) return 0;
  *size = static_cast<int>(value);
  return 1;
}

}  // namespace

// A null text counts as one without a line break.
int http_text_has_line_break(const char *text) {
  return text && (strchr(text, '\r') || strchr(text, '\n'));
}

vesk_http_data_processor_oline::vesk_http_data_processor_oline() { reset(); }

vesk_http_data_processor_oline::~vesk_http_data_processor_oline() { free_cookie_lists(); }

void vesk_http_data_processor_oline::free_cookie_lists() {
  vesk_http_cookie::free_list(&incoming_cookies);
  vesk_http_cookie::free_list(&outgoing_cookies);
}

// Prepares the object for a new connection: message fields, connection flags, cookies and unsent
// bytes all go. The credentials and the callbacks are not touched here, so they serve the next
// connection too.
void vesk_http_data_processor_oline::reset() {
  expect_continue = 0;
  force_http_1_0 = 0;
  chunked_send_allowed = 0;
  broken = 0;
  finished = 0;
  client_role = 0;
  tx_body_remaining = 0;
  close_after_send = 0;
  close_after_response = 0;
  close_requested = 0;
  chunked_send = 0;
  chunked_receive = 0;
  chunk_state = HTTP_CHUNK_NONE;
  chunk_remaining = 0;
  receiving_body = 0;
  body_received = 0;
  sent_method[0] = 0;
  // A half-received line or a pending line-end byte would otherwise be joined to the first line of
  // the next connection.
  line_buffer.clear();
  line_complete = 0;
  previous_byte = 0;
  reset_message();
  free_cookie_lists();
  tx_queue.clear();
}

// Clears what belongs to one received message. It runs at a message's first line, not at its end,
// so status and header values stay readable after completion. sent_method and the close flags are
// left alone: the first is needed to judge the response being parsed, the others outlive a single
// message.
void vesk_http_data_processor_oline::reset_message() {
  chunked_receive = 0;
  chunk_state = HTTP_CHUNK_NONE;
  chunk_remaining = 0;
  peer_expects_continue = 0;
  status_code = 0;
  content_type = 0;
  message_line_count = 0;
  first_line_seen = 0;
  http_version = HTTP_VERSION_OTHER;
  // -1 means that no length was given, which message_has_body treats differently from a stated
  // length of 0.
  content_length = -1;
  transfer_encoding[0] = 0;
  content_type_text[0] = 0;
  reason_phrase[0] = 0;
  request_method[0] = 0;
  request_host[0] = 0;
  request_path[0] = 0;
  request_query[0] = 0;
  first_line.clear();
}

// Null counts as empty. A text that is too long is still stored, cut to the field, and the result
// 0 is how the caller learns of it. If both end up empty, requests carry no Authorization line.
int vesk_http_data_processor_oline::set_basic_authentication_credentials(const char *user,
                                                                         const char *password) {
  int ok = 1;
  const char *texts[2] = {user ? user : "", password ? password : ""};
  char *fields[2] = {auth_user, auth_password};
  for (int i = 0; i < 2; i++) {
    if (strlen(texts[i]) > sizeof auth_user - 1) {
      vesk_fixed_string text(
          "Error in vesk_http_data_processor_oline::set_basic_authentication_credentials() - "
          "incoming string '");
      text.append(texts[i]);
      text.append("' too long.");
      notify_http(text.data(), NOTIFY_SOFTFAIL);
      ok = 0;
    }
    size_t n = strlen(texts[i]);
    // auth_user's size bounds both fields, so auth_password must never be made smaller than
    // auth_user.
    if (n > sizeof auth_user - 1) n = sizeof auth_user - 1;
    memcpy(fields[i], texts[i], n);
    fields[i][n] = 0;
  }
  return ok;
}

// ---- content types and small queries

const char *vesk_http_data_processor_oline::content_type_name(int code) {
  switch (code) {
    case HTTP_CONTENT_TEXT_PLAIN: return "text/plain";
    case HTTP_CONTENT_TEXT_HTML: return "text/html";
    case HTTP_CONTENT_FORM_URLENCODED: return "application/x-www-form-urlencoded";
    case HTTP_CONTENT_XML: return "application/xml";
    case HTTP_CONTENT_RSS_XML: return "application/rss+xml";
    case HTTP_CONTENT_JSON: return "application/json";
    case HTTP_CONTENT_OCTET_STREAM: return "application/octet-stream";
    default: return "binary/unknown";
  }
}

// Compares without regard to case against the names from content_type_name, so "Text/HTML;
// charset=utf-8" is cut to "Text/HTML" and found.
int vesk_http_data_processor_oline::content_type_code(const char *text) {
  // The type ends at NUL, tab, blank or ';'.
  char word[64];
  int n = 0;
  while (text[n] && text[n] != '\t' && text[n] != ' ' && text[n] != ';' && n < 63) {
    word[n] = text[n];
    n++;
  }
  word[n] = 0;
  // A new type needs an entry here as well as in content_type_name; without it, received messages
  // of that type are reported as HTTP_CONTENT_OTHER.
  static const int codes[] = {HTTP_CONTENT_TEXT_PLAIN,  HTTP_CONTENT_TEXT_HTML,
                              HTTP_CONTENT_FORM_URLENCODED, HTTP_CONTENT_XML,
                              HTTP_CONTENT_RSS_XML,     HTTP_CONTENT_JSON,
                              HTTP_CONTENT_OCTET_STREAM};
  for (int code : codes)
    if (strcasecmp(word, content_type_name(code)) == 0) return code;
  return HTTP_CONTENT_OTHER;
}

const char *vesk_http_data_processor_oline::version_text() const {
  return force_http_1_0 ? "HTTP/1.0" : "HTTP/1.1";
}

// word may be a whole status line, since just the word after "HTTP/" is read: "HTTP/1.1 200 OK"
// gives "1.1". Another number, as in "HTTP/2", gives HTTP_VERSION_OTHER, and a text that does not
// start with a digit, as in "HTTP/x", gives HTTP_VERSION_UNREADABLE.
int vesk_http_data_processor_oline::try_extract_http_version_number(const char *word) {
  if (!word || strncasecmp(word, "HTTP/", 5) != 0) {
    vesk_fixed_string text(
        "Warning in vesk_http_data_processor_oline::try_extract_http_version_number(), got bad "
        "http version '");
    text.append(word);
    text.append("'.");
    notify_http(text.data(), NOTIFY_PERR);
    return HTTP_VERSION_OTHER;
  }
  char number[16];
  copy_word(number, word + 5, sizeof number);
  if (strcmp(number, "1.0") == 0) return HTTP_VERSION_1_0;
  if (strcmp(number, "1.1") == 0) return HTTP_VERSION_1_1;
  if (number[0] >= '0' && number[0] <= '9') return HTTP_VERSION_OTHER;
  return HTTP_VERSION_UNREADABLE;
}

// ---- forwarders

void vesk_http_data_processor_oline::do_connection_close() {
  // The callback runs before the flags are cleared, so it can still see why the connection ends.
  // Clearing them afterwards keeps get_tx_data from asking for the close again on its next idle
  // call.
  if (connection_close) connection_close(this, callback_context);
  close_after_send = 0;
  close_after_response = 0;
  close_requested = 0;
  first_line_seen = 0;
}

int vesk_http_data_processor_oline::do_content_data_received(const char *data, int length) {
  // A callback that is not set counts as a refusal, and the receive steps then mark the engine
  // broken. The same holds for message_complete.
  if (!content_data_received) return 0;
  return content_data_received(this, callback_context, data, length);
}

int vesk_http_data_processor_oline::do_message_complete(int body_bytes) {
  if (!message_complete) return 0;
  return message_complete(this, callback_context, body_bytes);
}

int vesk_http_data_processor_oline::finish_partial_message() {
  int result = 1;
  // A chunked body can be ended early with the zero-size chunk. A body announced with
  // Content-Length cannot, so its tx_body_remaining stays as it is.
  if (chunked_send && tx_body_remaining != 0) {
    tx_queue.write_string("0\r\n\r\n");
    tx_body_remaining = 0;
  }
  // receive_body_step never sees the end of a body without a length, so such a body is completed
  // here. A body cut short of its Content-Length takes the same path; the callback has to compare
  // the count it gets with content_length.
  if (receiving_body) {
    receiving_body = 0;
    first_line_seen = 0;
    result = do_message_complete(body_received);
  }
  return result;
}

// ---- building messages

int vesk_http_data_processor_oline::may_start_message(const char *builder_name) {
  // Negative also means unfinished: it stands for a body of unknown length. A new header block
  // queued now would land in the middle of that body.
  if (tx_body_remaining != 0) {
    vesk_fixed_string text("Error in vesk_http_data_processor_oline, attempt to '");
    text.append(builder_name);
    text.append("' without completing previous message.");
    notify_http(text.data(), NOTIFY_SOFTFAIL);
    return 0;
  }
  return 1;
}

// Writes the headers that depend on body_length (0 none, positive known, negative unknown) and
// also decides how the message is carried on: fill_content_body relies on chunked_send, and the
// close flags set here control the connection after the message. It must therefore run before any
// body byte is queued.
void vesk_http_data_processor_oline::append_common_headers(vesk_string_buffer &text,
                                                           int body_length, int is_request) {
  chunked_send = 0;
  if (body_length != 0) {
    // http_version comes from the last first line received from the peer, or is HTTP_VERSION_OTHER
    // when none has come since reset.
    if (chunked_send_allowed && http_version > HTTP_VERSION_1_0 && !force_http_1_0) {
      text.append("Transfer-Encoding: chunked\r\n");
      chunked_send = 1;
    } else if (body_length >= 0) {
      text.append("Content-Length: ");
      text.append_int(body_length);
      text.append("\r\n");
    }
  } else {
    text.append("Content-Length: 0\r\n");
  }
  int old_style = close_requested || http_version <= HTTP_VERSION_1_0 || force_http_1_0;
  if (is_request) {
    if (auth_user[0] || auth_password[0]) {
      vesk_fixed_string credentials(auth_user);
      credentials.append(":");
      credentials.append(auth_password);
      text.append("Authorization: Basic ");
      text.append_base64(credentials.data());
      text.append("\r\n");
    }
    // Body bytes reach the callback just as they arrive, with no decompression step, so the server
    // is asked to send them unencoded.
    text.append("Accept-Encoding: identity\r\n");
    if (expect_continue) text.append("Expect: 100-continue\r\n");
    if (old_style) {
      text.append("Connection: close\r\n");
      // From now on start_request refuses further requests on this connection, and the close
      // follows once the final response is complete.
      close_after_response = 1;
    }
  } else if (old_style || body_length < 0) {
    text.append("Connection: close\r\n");
    close_after_send = 1;
  }
}

int vesk_http_data_processor_oline::queue_text(const vesk_string_buffer &text) {
  // A header block that filled its buffer lost its end; it is not sent.
  if (text.length() >= text.capacity()) return 0;
  return tx_queue.write_bytes(text.data(), text.length()) == text.length();
}

int vesk_http_data_processor_oline::start_request(const char *builder_name, const char *method,
                                                  const char *host, const char *path,
                                                  int content_type_code, int body_length) {
  // After a "Connection: close" exchange has begun, no second request could be answered on this
  // connection.
  if (close_after_response || broken) return 0;
  if (!may_start_message(builder_name)) return 0;
  if (!host) host = "";
  if (!path || !*path) path = "/";
  // A GET path is percent-encoded below, which makes its control characters harmless to the
  // request line. Other methods send the path as given, so control characters in it are refused
  // instead.
  int encode_path = strcmp(method, "GET") == 0;
  // A line break in host would end the Host line early and turn the rest into a header line of its
  // own.
  int unsafe = http_text_has_line_break(host);
  if (!encode_path)
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(path); *p; p++)
      if (*p < 32 || *p == 127) unsafe = 1;
  if (unsafe) {
    vesk_fixed_string text("Error in vesk_http_data_processor_oline::");
    text.append(builder_name);
    text.append("(), control character in host or path refused.");
    notify_http(text.data(), NOTIFY_SOFTFAIL);
    return 0;
  }

  vesk_fixed_string text(method);
  text.append(" ");
  if (encode_path) {
    static const char digits[] = "0123456789abcdef";
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(path); *p; p++) {
      // '%' lies in this range and passes unchanged, so a path that is already encoded is not
      // encoded twice. A blank becomes "%20" and the byte 0xE9 becomes "%e9".
      if (*p >= '!' && *p <= '~') {
        text.append_char(static_cast<char>(*p));
      } else {
        text.append_char('%');
        text.append_char(digits[*p >> 4]);
        text.append_char(digits[*p & 15]);
      }
    }
  } else {
    text.append(path);
  }
  text.append(" ");
  text.append(version_text());
  text.append("\r\nHost: ");
  text.append(host);
  text.append("\r\n");
  if (strcmp(method, "POST") == 0) {
    text.append("Content-Type: ");
    text.append(content_type_name(content_type_code));
    text.append("; charset=utf-8\r\n");
  }
  append_common_headers(text, body_length, 1);
  append_set_cookie_lines(text);
  text.append("\r\n");
  // message_has_body needs the method later: the response to a HEAD may state a length but carries
  // no body.
  safe_strcpy(sent_method, method, sizeof sent_method);
  // headers_complete now accepts responses and no longer requests.
  client_role = 1;
  if (!queue_text(text)) return 0;
  if (strcmp(method, "POST") == 0) {
    // Set after the header block is queued, so the body follows it. The body callback can already
    // run inside this call, and must therefore be set before start_http_POST.
    tx_body_remaining = body_length;
    return fill_content_body();
  }
  return 1;
}

int vesk_http_data_processor_oline::start_http_GET(const char *host, const char *path) {
  return start_request("start_http_GET", "GET", host, path, 0, 0);
}

int vesk_http_data_processor_oline::start_http_HEAD(const char *host, const char *path) {
  return start_request("start_http_HEAD", "HEAD", host, path, 0, 0);
}

int vesk_http_data_processor_oline::start_http_POST(const char *host, const char *path,
                                                    int content_type_code, int body_length) {
  return start_request("start_http_POST", "POST", host, path, content_type_code, body_length);
}

// ---- sending

int vesk_http_data_processor_oline::fill_content_body() {
  // tx_body_remaining counts down while positive, stays negative for an unknown length, and is 0
  // when no body is due.
  if (tx_body_remaining == 0) return 1;
  if (!content_body_get_tx_data) {
    notify_http("Error in vesk_http_data_processor_oline::fill_content_body(), tx callback "
                "function was NULL.",
                NOTIFY_SOFTFAIL);
    return 0;
  }
  char buffer[HTTP_TX_BODY_SLICE];
  for (;;) {
    int ask = HTTP_TX_BODY_SLICE;
    if (tx_body_remaining > 0 && tx_body_remaining < ask) ask = tx_body_remaining;
    // The callback returns the bytes it wrote, 0 when it has none at the moment (get_tx_data asks
    // again later), or -1 at the end of the body. Any other value fails. The loop goes on as long
    // as bytes come, so returning 0 is also how a callback keeps a large body from being queued in
    // one go.
    int got = content_body_get_tx_data(this, callback_context, buffer, ask);
    if (got < -1 || got > ask) return 0;
    if (got == 0) return 1;
    if (got == -1) {
      int length_was_unknown = tx_body_remaining < 0;
      tx_body_remaining = 0;
      if (chunked_send) {
        tx_queue.write_string("0\r\n\r\n");
        return 1;
      }
      // Without chunks, an early end is acceptable only when no length was promised; after a
      // Content-Length the peer would still wait for the rest.
      return length_was_unknown;
    }
    if (chunked_send) {
      char size_line[16];
      // A slice of 26 bytes goes out as "1a", a line end, the 26 bytes and another line end.
      snprintf(size_line, sizeof size_line, "%x\r\n", got);
      tx_queue.write_string(size_line);
      tx_queue.write_bytes(buffer, got);
      tx_queue.write_string("\r\n");
    } else {
      tx_queue.write_bytes(buffer, got);
    }
    if (tx_body_remaining > 0) tx_body_remaining -= got;
    if (tx_body_remaining == 0) {
      if (chunked_send) tx_queue.write_string("0\r\n\r\n");
      return 1;
    }
  }
}

// Returns the bytes copied, 0 when there is nothing to send now, or -1 when the engine is broken,
// size is below 1 or the body callback failed.
int vesk_http_data_processor_oline::get_tx_data(char *buffer, int size) {
  if (size < 1 || broken) return -1;
  if (tx_body_remaining != 0 && !fill_content_body()) return -1;
  // A requested close waits until the queue is drained, so the last bytes still go out, and until
  // no body is being received.
  if (receiving_body || !tx_queue.is_empty()) return tx_queue.read_block(buffer, size);
  if (close_after_send) {
    do_connection_close();
    // After a refused request nothing more is exchanged; later calls then return -1.
    if (finished) broken = 1;
  }
  return 0;
}

// ---- receiving

int vesk_http_data_processor_oline::assemble_line(const char *data, int length) {
  // Takes bytes up to the end of one line and returns how many. A line may end with CR, LF or both
  // in either order, so the end is certain only once the following byte is seen. line_buffer and
  // previous_byte carry the state between calls, which lets a line or its end be split across
  // reads.
  for (int i = 0; i < length; i++) {
    char c = data[i];
    if (c == '\r' || c == '\n') {
      if (!previous_byte) {
        previous_byte = c;
        continue;
      }
      // The other line-end byte completes a pair and is taken; the same one again starts the
      // next line and is left.
      int taken = previous_byte != c ? i + 1 : i;
      line_complete = 1;
      previous_byte = 0;
      return taken;
    }
    // The line had a single end byte and this byte already belongs to the next line. When it is
    // the first of data, 0 is returned with the line complete, a valid step without progress.
    if (previous_byte) {
      line_complete = 1;
      previous_byte = 0;
      return i;
    }
    // Bytes beyond the capacity are dropped, and the line is then judged by its beginning.
    if (line_buffer.length() < line_buffer.capacity()) line_buffer.append_char(c);
  }
  return length;
}

int vesk_http_data_processor_oline::message_has_body() const {
  // The order of the tests matters: a status or a HEAD that rules out a body wins over any header,
  // and a transfer encoding wins over a length. With neither, a response has a body that lasts
  // until the connection ends, while a request has none.
  if (status_code > 0) {
    if ((status_code >= 100 && status_code <= 199) || status_code == 204 || status_code == 304)
      return 0;
    if (strcmp(sent_method, "HEAD") == 0) return 0;
  }
  if (http_version > HTTP_VERSION_1_0 && transfer_encoding[0] &&
      !word_in_list("identity", transfer_encoding))
    return 1;
  if (content_length >= 1) return 1;
  return content_length == -1 && status_code > 0;
}

void vesk_http_data_processor_oline::close_after_complete_response() {
  // A 1xx response is interim, and the final one still has to arrive on the same connection.
  if (close_after_response && !(status_code >= 100 && status_code <= 199)) do_connection_close();
}

int vesk_http_data_processor_oline::headers_complete() {
  // A client must have got a status line, a server a request line.
  if (client_role ? status_code <= 0 : status_code != 0) {
    broken = 1;
    return -1;
  }
  int has_body = message_has_body();
  if (has_body) {
    receiving_body = 1;
    body_received = 0;
  }
  // The interim response is queued before message_received runs, so it precedes anything that
  // callback queues. PUT and POST get it even without an Expect line.
  if (!client_role && http_version == HTTP_VERSION_1_1 &&
      (strcmp(request_method, "PUT") == 0 || strcmp(request_method, "POST") == 0 ||
       peer_expects_continue)) {
    if (!send_response_100()) {
      broken = 1;
      return -1;
    }
  }
  if (!message_received || !message_received(this, callback_context)) {
    broken = 1;
    return -1;
  }
  // A callback may itself have left the engine broken; process_rx_data turns that into -1, and
  // nothing more may be done here.
  if (broken) return 0;
  if (!has_body) {
    // Interim responses complete here too: a "100 Continue" reaches message_complete with 0 bytes
    // before the real response does, so the callback has to look at status_code.
    if (!do_message_complete(0)) {
      broken = 1;
      return -1;
    }
    if (broken) return 0;
    close_after_complete_response();
  }
  first_line_seen = 0;
  line_buffer.clear();
  return 0;
}

int vesk_http_data_processor_oline::receive_header_step(const char *data, int length) {
  int taken = assemble_line(data, length);
  if (!line_complete) return taken;
  line_complete = 0;
  if (line_buffer.length() == 0) {
    // Empty lines outside a header block (between messages) are skipped: without a first line
    // there is no header block to end.
    if (!first_line_seen) return taken;
    int r = headers_complete();
    return r < 0 ? -1 : taken;
  }
  // The first line is counted by header_line_parse, which sets the count to 1.
  if (first_line_seen) message_line_count++;
  int result = header_line_parse(line_buffer.data());
  line_buffer.clear();
  if (result == 0) return taken;
  if (client_role) {
    // A client gives up on result 1 and tolerates 2, a bad line it can do without. A server
    // answers 400 to either.
    if (result == 1) {
      broken = 1;
      return -1;
    }
    return taken;
  }
  if (send_response_400("Bad Request")) {
    close_after_send = 1;
    // Further input is now discarded, while get_tx_data sends out the 400 and then closes.
    finished = 1;
    return taken;
  }
  broken = 1;
  return -1;
}

int vesk_http_data_processor_oline::receive_body_step(const char *data, int length) {
  int n = length;
  // Bytes beyond the body are left for the next message: with a length of 10, 8 received and 5 in
  // data, 2 are taken and 3 remain.
  if (content_length >= 0 && content_length - body_received < n) n = content_length - body_received;
  if (n > 0) {
    if (body_received > INT_MAX - n) {
      // A body without a length that outgrows the counter.
      broken = 1;
      return -1;
    }
    if (!do_content_data_received(data, n)) {
      broken = 1;
      return -1;
    }
    if (broken) return 0;
    body_received += n;
  }
  if (content_length >= 0 && body_received >= content_length) {
    // Receiving ends before the callback is called, so the callback finds the engine ready for the
    // next message.
    receiving_body = 0;
    first_line_seen = 0;
    if (!do_message_complete(body_received)) {
      broken = 1;
      return -1;
    }
    if (broken) return 0;
    close_after_complete_response();
  }
  return n;
}

int vesk_http_data_processor_oline::receive_chunked_step(const char *data, int length) {
  if (chunk_state == HTTP_CHUNK_DATA) {
    int n = length < chunk_remaining ? length : chunk_remaining;
    // body_received adds up over all chunks, so the total must fit an int even though each size
    // already does.
    if (body_received > INT_MAX - n) {
      broken = 1;
      return -1;
    }
    if (n > 0) {
      if (!do_content_data_received(data, n)) {
        broken = 1;
        return -1;
      }
      if (broken) return 0;
      body_received += n;
      chunk_remaining -= n;
    }
    if (chunk_remaining == 0) chunk_state = HTTP_CHUNK_DATA_END;
    return n;
  }

  int taken = assemble_line(data, length);
  if (!line_complete) return taken;
  line_complete = 0;
  // The line is copied because line_buffer has to be empty before the next line is assembled.
  vesk_fixed_string line(line_buffer.data());
  line_buffer.clear();

  switch (chunk_state) {
    case HTTP_CHUNK_DATA_END:
      // Anything but a line end after the data means that the chunk was longer than its stated
      // size.
      if (line.length() != 0) {
        broken = 1;
        return -1;
      }
      chunk_state = HTTP_CHUNK_SIZE_LINE;
      return taken;
    case HTTP_CHUNK_TRAILER:
      // Trailer lines are read and dropped until the empty one. Until then receiving_body stays
      // set, so they are not taken for a new message.
      if (line.length() == 0) {
        receiving_body = 0;
        chunked_receive = 0;
        chunk_state = HTTP_CHUNK_NONE;
      }
      return taken;
    default: {
      int size;
      if (!parse_chunk_size(line.data(), &size)) {
        broken = 1;
        return -1;
      }
      if (size > 0) {
        chunk_remaining = size;
        chunk_state = HTTP_CHUNK_DATA;
        return taken;
      }
      // The body is complete; the trailer and its closing empty line still belong to this
      // message and are consumed in the trailer state.
      chunk_state = HTTP_CHUNK_TRAILER;
      first_line_seen = 0;
      // The callback gets 0 here, not the body's size; the total is in body_received.
      if (!do_message_complete(0)) {
        broken = 1;
        return -1;
      }
      if (broken) return 0;
      close_after_complete_response();
      return taken;
    }
  }
}

// Does one step, at most one line or one body slice, and returns the bytes taken, which can be 0,
// or -1 on failure.
int vesk_http_data_processor_oline::process_rx_data_once(const char *data, int length) {
  if (length < 1 || broken) return -1;
  if (finished) return length;
  // This test must come first: chunked_receive is set as soon as its header line is parsed, while
  // the rest of the header block is still to be read.
  if (!receiving_body) return receive_header_step(data, length);
  if (chunked_receive) return receive_chunked_step(data, length);
  return receive_body_step(data, length);
}

// Returns 1 when all data was taken, 0 when the engine is finished and ignores input, and -1 when
// it is broken or length is not positive.
int vesk_http_data_processor_oline::process_rx_data(const char *data, int length) {
  if (length <= 0 || broken) return -1;
  int empty_steps = 0;
  while (length > 0) {
    if (finished) return 0;
    int taken = process_rx_data_once(data, length);
    if (taken < 0 || broken) return -1;
    if (taken == 0) {
      if (++empty_steps > MAX_EMPTY_STEPS) {
        broken = 1;
        return -1;
      }
      continue;
    }
    empty_steps = 0;
    data += taken;
    length -= taken;
  }
  return 1;
}

// ---- parsing

int vesk_http_data_processor_oline::parse_request_line(const char *line) {
  char method[32];
  copy_word(method, line, sizeof method);
  safe_strcpy(request_method, method, sizeof request_method);
  const char *url = next_arg(line);
  if (!url) return 0;
  const char *version = last_arg(url);
  // With two words, as in "GET /x", the last word is the URL itself, so the version is absent and
  // the line is refused.
  if (!version || version == url || strncasecmp(version, "HTTP/", 5) != 0) return 0;
  http_version = try_extract_http_version_number(version);

  // The URL is the text between the method and the version.
  int url_length = 0;
  while (url[url_length] && !vesk_is_word_separator(url[url_length])) url_length++;
  vesk_fixed_string target;
  for (int i = 0; i < url_length; i++) target.append_char(url[i]);
  const char *p = target.data();
  const char *scheme = strstr(p, "://");
  const char *question = strchr(p, '?');
  if (scheme && (!question || scheme < question) && scheme > p) {
    const char *host = scheme + 3;
    const char *slash = strchr(host, '/');
    if (slash && (!question || slash < question)) {
      vesk_fixed_string host_text;
      for (const char *h = host; h < slash; h++) host_text.append_char(*h);
      safe_strcpy(request_host, host_text.data(), sizeof request_host);
      p = slash;
    }
  }
  while (*p == '/') p++;
  vesk_fixed_string path;
  for (; *p && *p != '?'; p++) path.append_char(*p);
  safe_strcpy(request_path, path.data(), sizeof request_path);
  if (*p == '?') safe_strcpy(request_query, p + 1, sizeof request_query);
  return 1;
}

// Returns 0 for a line that is accepted, 1 for one that makes the message unusable and 2 for a bad
// line that a client may ignore.
int vesk_http_data_processor_oline::header_line_parse(const char *line) {
  if (!first_line_seen) {
    reset_message();
    message_line_count = 1;
    // Has to follow reset_message, which clears this flag.
    first_line_seen = 1;
    first_line.set(line);
    if (!starts_with_nocase(line, "HTTP/")) return parse_request_line(line) ? 0 : 1;
    int version = try_extract_http_version_number(line);
    const char *status = next_arg(line);
    const char *reason = status ? next_arg(status) : nullptr;
    int code = 0;
    // A reason phrase is required: "HTTP/1.1 404 Not Found" gives 404 and "Not Found", while a
    // line ending after the number is refused. The fields are set only below, so a refused line
    // leaves status_code at 0.
    if (!status || !parse_int_word(status, &code) || code < 1 || !reason || !*reason) {
      vesk_fixed_string text(
          "Warning in vesk_http_data_processor_oline::header_line_parse(), failed to parse "
          "response line '");
      text.append(line);
      text.append("'.");
      notify_http(text.data(), NOTIFY_PERR);
      return 1;
    }
    http_version = version;
    status_code = code;
    safe_strcpy(reason_phrase, reason, sizeof reason_phrase);
    return 0;
  }

  const char *value = next_arg(line);
  if (same_word(line, "Content-Length:")) {
    int length;
    // A negative length is refused because -1 stands for no length. A bad length is result 1,
    // since the end of the body could not be found without it.
    if (value && parse_int_word(value, &length) && length >= 0) {
      content_length = length;
      return 0;
    }
    notify_http_line(
        "Warning in vesk_http_data_processor_oline::header_line_parse(), got bad content length, "
        "line: ",
        line, NOTIFY_PERR);
    return 1;
  }
  if (same_word(line, "Content-Type:")) {
    if (!value || !*value) {
      notify_http_line(
          "Warning in vesk_http_data_processor_oline::header_line_parse(), got bad content type "
          "line: ",
          line, NOTIFY_PERR);
      return 2;
    }
    copy_word(content_type_text, value, sizeof content_type_text);
    content_type = content_type_code(content_type_text);
    return 0;
  }
  if (same_word(line, "Connection:")) {
    if (!value || !*value) {
      notify_http_line(
          "Warning in vesk_http_data_processor_oline::header_line_parse(), got bad 'Connection' "
          "line: ",
          line, NOTIFY_PERR);
      return 2;
    }
    char words[256];
    copy_blanked_value(words, value, sizeof words);
    const char *first = words;
    while (*first == ' ' || *first == '\t') first++;
    // The first word alone decides; later words in the list are not looked at.
    if (same_word(first, "close")) {
      // status_code is 0 in a request: the close then follows our response, which also announces
      // it because of close_requested. In a response, the close follows its body.
      if (status_code == 0) {
        close_after_send = 1;
        close_requested = 1;
      } else {
        close_after_response = 1;
      }
    } else if (!same_word(first, "te") && !same_word(first, "keep-alive")) {
      notify_http_line(
          "Warning in vesk_http_data_processor_oline::header_line_parse(), got questionable "
          "'Connection' line: ",
          line, NOTIFY_PWARN);
    }
    return 0;
  }
  if (same_word(line, "Expect:")) {
    if (value) {
      for (const char *w = value; w && *w; w = next_arg(w)) {
        char word[64];
        copy_word(word, w, sizeof word);
        char *semicolon = strchr(word, ';');
        if (semicolon) *semicolon = 0;
        if (strcasecmp(word, "100-continue") == 0) {
          // Makes headers_complete send the interim response for other methods than PUT and POST
          // as well.
          peer_expects_continue = 1;
          return 0;
        }
      }
    }
    notify_http_line(
        "Warning in vesk_http_data_processor_oline::header_line_parse(), got bad 'Expect' line: ",
        line, NOTIFY_PERR);
    return 2;
  }
  if (same_word(line, "Transfer-Encoding:")) {
    if (!value || !*value) {
      notify_http_line(
          "Warning in vesk_http_data_processor_oline::header_line_parse(), got bad transfer "
          "encoding line: ",
          line, NOTIFY_PERR);
      return 2;
    }
    copy_blanked_value(transfer_encoding, value, sizeof transfer_encoding);
    const char *first = transfer_encoding;
    while (*first == ' ' || *first == '\t') first++;
    if (same_word(first, "chunked")) {
      // Only prepares the chunk states; whether a body follows at all is decided by
      // message_has_body, which reads the text kept in transfer_encoding.
      chunked_receive = 1;
      chunk_state = HTTP_CHUNK_SIZE_LINE;
    }
    return 0;
  }
  if (same_word(line, "Host:")) {
    if (!value || !*value) return 2;
    char host[256];
    copy_word(host, value, sizeof host);
    // The host may already be known from an absolute URL or an earlier Host line. A second one
    // must be identical, case included, or the line gets result 2.
    if (!request_host[0]) {
      safe_strcpy(request_host, host, sizeof request_host);
      return 0;
    }
    return strcmp(request_host, host) == 0 ? 0 : 2;
  }
  if (same_word(line, "Cookie:")) {
    parse_cookie_header(value);
    return 0;
  }
  // Header lines with other names are accepted and have no effect.
  return 0;
}

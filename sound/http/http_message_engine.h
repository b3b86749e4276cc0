// The HTTP/1.0 and HTTP/1.1 message engine of one connection. It does no input or output of its
// own: the owner feeds it received bytes (process_rx_data) and takes the bytes to send
// (get_tx_data); each stage of a received message is reported through the callbacks. It plays
// either role: as a client it builds GET, HEAD and POST requests and parses responses, as a
// server it parses requests and builds responses (http_server_responses.cpp). Cookie records
// live in http_cookie.h.
//
// A fatal condition sets `broken`; from then on every receive and send call gives -1 and the
// owner closes the connection. Header lines, chunk lines and the texts kept from them are
// bounded (longer ones are cut); numbers that do not fit an int are refused, never wrapped.
// Nothing that goes on the wire may contain a line break: builders refuse a host, path, reason
// or location with CR or LF, so outside text can never add a header line.
//
// An engine belongs to one connection and one thread at a time. Diagnostics go to
// app_hook_library_notify with module vesk_http (102).
#pragma once

#include "foundation/data_queue.h"
#include "foundation/string_buffer.h"

struct vesk_http_cookie;

// Content type codes; any code not named here turns into "binary/unknown" when sent.
enum vesk_http_content_type {
  HTTP_CONTENT_NONE = 0,
  HTTP_CONTENT_TEXT_PLAIN = 1,
  HTTP_CONTENT_TEXT_HTML = 2,
  HTTP_CONTENT_FORM_URLENCODED = 10,
  HTTP_CONTENT_XML = 11,
  HTTP_CONTENT_RSS_XML = 12,
  HTTP_CONTENT_JSON = 13,
  HTTP_CONTENT_OCTET_STREAM = 14,
  HTTP_CONTENT_OTHER = 99,
};

// Version codes of a received message.
constexpr int HTTP_VERSION_UNREADABLE = 0;
constexpr int HTTP_VERSION_1_0 = 10;
constexpr int HTTP_VERSION_1_1 = 11;
constexpr int HTTP_VERSION_OTHER = 20;

// Body bytes asked of content_body_get_tx_data at a time.
constexpr int HTTP_TX_BODY_SLICE = 8192;

// chunk_state values. The trailer state swallows the trailer lines after the zero-size chunk up
// to and including their closing empty line, so that they are never read as a new message.
enum vesk_http_chunk_state {
  HTTP_CHUNK_NONE = 0,
  HTTP_CHUNK_SIZE_LINE = 1,
  HTTP_CHUNK_DATA = 2,
  HTTP_CHUNK_DATA_END = 3,
  HTTP_CHUNK_TRAILER = 4,
};

class vesk_http_data_processor_oline {
 public:
  using close_callback = void (*)(vesk_http_data_processor_oline *engine, void *context);
  using message_callback = int (*)(vesk_http_data_processor_oline *engine, void *context);
  using complete_callback = int (*)(vesk_http_data_processor_oline *engine, void *context,
                                    int body_bytes);
  using data_callback = int (*)(vesk_http_data_processor_oline *engine, void *context,
                                const char *data, int length);
  // A count of bytes, 0 for none at the moment, -1 at the end of the body, below -1 an error.
  using tx_data_callback = int (*)(vesk_http_data_processor_oline *engine, void *context,
                                   char *buffer, int size);

  vesk_http_data_processor_oline();
  ~vesk_http_data_processor_oline();
  vesk_http_data_processor_oline(const vesk_http_data_processor_oline &) = delete;
  vesk_http_data_processor_oline &operator=(const vesk_http_data_processor_oline &) = delete;

  // Every flag and counter cleared, the message reset, both cookie lists and the queue emptied.
  void reset();
  // Clears what belongs to one received message; runs at each message's first line.
  void reset_message();

  // Null counts as empty; at most 63 characters each. 0 when one had to be cut (softfail).
  int set_basic_authentication_credentials(const char *user, const char *password);

  // Request builders (client role): 1 when the request is queued. GET writes every path byte
  // outside '!'..'~' as %xx; HEAD and POST send the path as given and refuse one holding a
  // control byte.
  int start_http_GET(const char *host, const char *path);
  int start_http_HEAD(const char *host, const char *path);
  int start_http_POST(const char *host, const char *path, int content_type_code, int body_length);

  // Response builders (server role), in http_server_responses.cpp.
  int send_response(int status, int content_type_code, int body_length, const char *reason);
  int send_response_100();
  int send_response_301(const char *location);
  int send_response_400(const char *reason);
  int send_response_413(const char *reason);
  int send_response_415(const char *reason);
  int send_response_501();

  // Cookies, in http_cookie.cpp.
  int set_cookie_prefix(const char *prefix);
  void set_incoming_cookie(const char *key, const char *value);
  void set_outgoing_cookie(const char *key, const char *value, const char *domain, int max_age,
                           int secure);
  void clear_outgoing_cookie(const char *key, const char *domain);
  const char *get_incoming_cookie(const char *key) const;
  const char *get_outgoing_cookie(const char *key) const;
  void remove_incoming_cookie(const char *key);
  int parse_cookie_header(const char *text);
  void append_set_cookie_lines(vesk_string_buffer &text) const;

  // Feeds received bytes. 1 all taken (or input finished), 0 input became finished while bytes
  // remained, -1 error or broken. A length below 1 gives -1.
  int process_rx_data(const char *data, int length);
  // One step of the receive machine: -1 for length < 1 or broken, length when finished, else the
  // bytes taken (possibly 0) or -1.
  int process_rx_data_once(const char *data, int length);
  // Bytes copied out to send now; 0 nothing now; -1 size < 1, broken, or the body failed.
  int get_tx_data(char *buffer, int size);
  // Pulls pending body bytes from content_body_get_tx_data into the queue. 1 or 0.
  int fill_content_body();

  // 0 ok, 1 error, 2 warning.
  int header_line_parse(const char *line);
  int parse_request_line(const char *line);
  int try_extract_http_version_number(const char *word);

  // Name of a content type code ("binary/unknown" for codes without one) and back.
  static const char *content_type_name(int code);
  static int content_type_code(const char *text);
  // "HTTP/1.0" when force_http_1_0, else "HTTP/1.1".
  const char *version_text() const;

  // Forwarders to the callbacks. do_connection_close also clears close_after_send,
  // close_after_response, close_requested and first_line_seen.
  void do_connection_close();
  int do_content_data_received(const char *data, int length);
  int do_message_complete(int body_bytes);
  // Ends an outgoing chunked body with the zero-size chunk line, and reports a body that was
  // being received (one that ends with the connection) to message_complete. 1 or 0.
  int finish_partial_message();

  // Fields, in the order of the engine's record.
  int expect_continue = 0;
  int force_http_1_0 = 0;
  int chunked_send_allowed = 0;
  int broken = 0;
  int finished = 0;
  int client_role = 0;
  int tx_body_remaining = 0;
  int close_after_send = 0;
  int close_after_response = 0;
  int close_requested = 0;
  int chunked_send = 0;
  int chunked_receive = 0;
  int chunk_state = HTTP_CHUNK_NONE;
  int chunk_remaining = 0;
  int receiving_body = 0;
  int body_received = 0;
  char sent_method[32] = {};
  vesk_fixed_string line_buffer;
  int line_complete = 0;
  int previous_byte = 0;
  int http_version = HTTP_VERSION_OTHER;
  int peer_expects_continue = 0;
  char transfer_encoding[256] = {};
  char content_type_text[64] = {};
  int content_type = 0;
  int status_code = 0;
  char reason_phrase[256] = {};
  char request_method[32] = {};
  char request_host[256] = {};
  char request_path[256] = {};
  char request_query[256] = {};
  int content_length = -1;
  int message_line_count = 0;
  int first_line_seen = 0;
  vesk_fixed_string first_line;
  void *callback_context = nullptr;
  close_callback connection_close = nullptr;
  message_callback message_received = nullptr;
  complete_callback message_complete = nullptr;
  data_callback content_data_received = nullptr;
  tx_data_callback content_body_get_tx_data = nullptr;
  char auth_user[64] = {};
  char auth_password[64] = {};
  char cookie_prefix[32] = {};
  vesk_http_cookie *incoming_cookies = nullptr;
  vesk_http_cookie *outgoing_cookies = nullptr;
  vesk_data_queue tx_queue;

  // Shared by the builders of both roles.
  // 0, reported when body bytes are pending, when a previous message is not complete.
  int may_start_message(const char *builder_name);
  // Appends the common header lines for a body of body_length (-1 unknown).
  void append_common_headers(vesk_string_buffer &text, int body_length, int is_request);
  // Queues the header text; 1 when all of it was queued.
  int queue_text(const vesk_string_buffer &text);

 private:
  // Line assembly across calls; returns the bytes taken.
  int assemble_line(const char *data, int length);
  int receive_header_step(const char *data, int length);
  int receive_body_step(const char *data, int length);
  int receive_chunked_step(const char *data, int length);
  int headers_complete();
  // The response or request now received has a body.
  int message_has_body() const;
  // After a whole message in the client role: close when the request asked for it.
  void close_after_complete_response();
  int start_request(const char *builder_name, const char *method, const char *host,
                    const char *path, int content_type_code, int body_length);
  void free_cookie_lists();
};

// 1 when text holds a CR or an LF (null holds none).
int http_text_has_line_break(const char *text);

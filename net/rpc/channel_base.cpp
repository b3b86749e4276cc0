/*
 * Settles the protocol of a connection with one text line each way, then passes bytes to and from
 * the framer. A single state variable drives both directions: tx_get_bytes hands out the pending
 * line and moves the state on as it does so, while rx_store_bytes collects a line and gives it to
 * the server or client parser. A refusal records a failure text; a server also queues a NACK and
 * turns to the failed state once that line has been taken. The request line is built in reset(),
 * so a changed preference needs another reset() before the line is sent.
 */
#include "net/rpc/channel_base.h"

#include <cstring>

#include "foundation/library_notify.h"
#include "foundation/words.h"
#include "net/rpc/rpc_log.h"

namespace {
constexpr int kModule = NOTIFY_MODULE_VESK_RPC_PROTO_FRAMER;

bool is_separator(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Start of the word after the one at p, or null when no further word follows.
const char *next_word(const char *p) {
  while (*p && !is_separator(*p)) p++;
  while (*p && is_separator(*p)) p++;
  // Trailing blanks end at the terminator, so "REQUEST" followed only by blanks counts as having
  // no arguments.
  return *p ? p : nullptr;
}

const char *first_word(const char *p) {
  while (*p && is_separator(*p)) p++;
  // For a blank line this is a pointer to the terminator, not null, so the callers can compare it
  // without a check.
  return p;
}
}  // namespace

vesk_rpc_channel_base::vesk_rpc_channel_base(int mode_in) : mode(mode_in) {
  // Reaching the capacity is an expected case here: rx_store_bytes stops appending by itself and
  // turns a full buffer into a protocol failure.
  line_buffer.set_no_overflow_warning(1);
  reset();
}

vesk_rpc_channel_base::~vesk_rpc_channel_base() { state = STATE_DESTROYED; }

void vesk_rpc_channel_base::reset() {
  framer.reset();
  line_buffer.clear();
  request_line.clear();
  reply_line.clear();
  failure.clear();
  // Provisional until a line has been parsed. With RPC_PROTOCOL_BOTH this holds a value that is no
  // real protocol, so is_authenticated_protocol() gives 0 until the negotiation picks one.
  negotiated_protocol = protocol_preference;
  if (mode == RPC_CHANNEL_CLIENT) {
    state = STATE_CLIENT_REQUEST_PENDING;
    make_request_line();
  } else if (mode == RPC_CHANNEL_SERVER) {
    state = STATE_SERVER_WAIT_REQUEST;
  } else {
    rpc_notify(NOTIFY_SANITY, kModule, "vesk_rpc_channel_base created with bogus server/client flag.");
    state = STATE_FAILED;
  }
}

void vesk_rpc_channel_base::make_request_line() {
  switch (protocol_preference) {
    case RPC_PROTOCOL_BOTH:
      request_line = std::string("REQUEST ") + RPC_PROTOCOL_NAME_AUTH + " " +
                     RPC_PROTOCOL_NAME_NOAUTH + "\n";
      break;
    case RPC_PROTOCOL_NOAUTH:
      request_line = std::string("REQUEST ") + RPC_PROTOCOL_NAME_NOAUTH + "\n";
      break;
    // Any other preference value offers the authenticated protocol alone, matching the default
    // branch in server_handle_request.
    default:
      request_line = std::string("REQUEST ") + RPC_PROTOCOL_NAME_AUTH + "\n";
      break;
  }
}

const char *vesk_rpc_channel_base::get_fail_reason() {
  // The failure is already recorded at this point but stays hidden, so that an owner which closes
  // on a failure text still gets to send the NACK. It shows up once tx_get_bytes has handed the
  // line out.
  if (state == STATE_SERVER_NACK_PENDING) return nullptr;
  if (!failure.empty()) return failure.c_str();
  return framer.get_fail_reason();
}

// Records the text only; the callers choose the state themselves, either STATE_FAILED or, through
// send_nack, STATE_SERVER_NACK_PENDING. A framer reason is joined on, as in "text - reason". A
// null text is accepted when the framer has a reason, because get_fail_reason falls back to that
// one; with neither, the channel fails without a text.
void vesk_rpc_channel_base::set_failure(const char *text) {
  const char *reason = framer.get_fail_reason();
  if (!text) {
    if (!reason) {
      rpc_notify(NOTIFY_SANITY, kModule, "vesk_rpc_channel_base double null failure string?");
      state = STATE_FAILED;
    }
    return;
  }
  failure = text;
  if (reason) {
    failure += " - ";
    failure += reason;
  }
}

// Call set_failure first, since this sets no failure text of its own. The reason must not contain
// a line feed: the client ends the line at the first one and would take the rest for frame bytes.
void vesk_rpc_channel_base::send_nack(const char *reason) {
  reply_line = std::string("NACK ") + (reason ? reason : "(null)") + "\n";
  state = STATE_SERVER_NACK_PENDING;
}

int vesk_rpc_channel_base::tx_has_data() {
  switch (state) {
    case STATE_CLIENT_REQUEST_PENDING:
      return int(request_line.size());
    case STATE_SERVER_ACK_PENDING:
    case STATE_SERVER_NACK_PENDING:
      return int(reply_line.size());
    case STATE_NEGOTIATED:
      return framer.tx_has_data();
    default:
      return 0;
  }
}

// Copies a line whole or not at all, as no position within a line is kept between calls. A buffer
// that is too small therefore fails the channel: offering both protocols takes 53 bytes, so a max
// of 52 gives -1 and STATE_FAILED.
int vesk_rpc_channel_base::copy_line_out(const std::string &line, unsigned char *dest, int max,
                                         const char *what) {
  if (int(line.size()) > max) {
    rpc_notify(NOTIFY_SANITY, kModule,
               "vesk_rpc_channel_base tx buffer needs at least %d bytes for %s, only got %d.",
               int(line.size()), what, max);
    state = STATE_FAILED;
    return -1;
  }
  memcpy(dest, line.data(), line.size());
  return int(line.size());
}

// Taking the bytes counts as sending them: the state moves on in the same call, so the caller must
// not drop what it was given. A return of 0 can mean nothing to send or a line that did not fit.
int vesk_rpc_channel_base::tx_get_bytes(unsigned char *dest, int max) {
  if (!dest) return 0;
  int n;
  switch (state) {
    case STATE_CLIENT_REQUEST_PENDING:
      n = copy_line_out(request_line, dest, max, "initial negotiation string");
      if (n < 0) return 0;
      state = STATE_CLIENT_WAIT_REPLY;
      return n;
    case STATE_SERVER_ACK_PENDING:
      n = copy_line_out(reply_line, dest, max, "nack send");
      if (n < 0) return 0;
      state = STATE_NEGOTIATED;
      // Frames queued before the ACK left may follow it in the same buffer. The authenticated ACK
      // line is 23 bytes, so a max of 100 leaves 77 for the framer.
      if (n < max && framer.tx_has_data()) n += framer.tx_get_bytes(dest + n, max - n);
      return n;
    case STATE_SERVER_NACK_PENDING:
      n = copy_line_out(reply_line, dest, max, "nack send");
      if (n < 0) return 0;
      state = STATE_FAILED;
      return n;
    case STATE_NEGOTIATED:
      return framer.tx_get_bytes(dest, max);
    default:
      return 0;
  }
}

int vesk_rpc_channel_base::rx_store_bytes(const unsigned char *bytes, int n) {
  if (!bytes || n <= 0) return 0;
  switch (state) {
    case STATE_NEGOTIATED:
      return framer.rx_store_framed_bytes(bytes, n);
    case STATE_SERVER_NACK_PENDING:
    case STATE_FAILED:
    case STATE_DESTROYED:
      return 0;
    case STATE_CLIENT_REQUEST_PENDING:
      // The server speaks second, so bytes that arrive before the request line has been taken
      // cannot be an answer to it.
      set_failure("bad server protocol - got early bytes");
      state = STATE_FAILED;
      return 0;
    case STATE_SERVER_WAIT_REQUEST:
    case STATE_CLIENT_WAIT_REPLY:
      break;
    default:
      rpc_notify(NOTIFY_SANITY, kModule, "vesk_rpc_channel_base::rx_store_bytes() should never be reached.");
      state = STATE_FAILED;
      return 0;
  }
  for (int i = 0; i < n; i++) {
    if (bytes[i] != '\n') {
      // Once the buffer is full, further bytes are dropped but the scan goes on, so a line feed
      // later in the same call still ends the line.
      if (line_buffer.length() < line_buffer.capacity()) line_buffer.append_char(char(bytes[i]));
      continue;
    }
    int ok = (state == STATE_SERVER_WAIT_REQUEST) ? server_handle_request(line_buffer.data())
                                                  : client_handle_ack(line_buffer.data());
    line_buffer.clear();
    // After a refusal the remaining bytes are discarded; they must not reach the framer, as no
    // protocol was agreed.
    if (!ok) return 0;
    // Whatever follows the line feed already belongs to the framer. With a 23-byte ACK line and 5
    // more bytes, i is 22 and n is 28, so the framer gets n - i - 1 = 5 bytes.
    if (i + 1 < n) framer.rx_store_framed_bytes(bytes + i + 1, n - i - 1);
    return n;
  }
  // Reached when this call brought no line feed. A full buffer can no longer become a valid line;
  // the server still owes the client an answer and queues a NACK, while the client just fails.
  if (line_buffer.length() >= line_buffer.capacity()) {
    if (mode == RPC_CHANNEL_SERVER) {
      set_failure("bad client protocol - got lots of trash");
      send_nack("bad request");
    } else {
      set_failure("bad server protocol - got lots of trash");
      state = STATE_FAILED;
    }
  }
  return n;
}

// Gives 1 with an ACK queued or 0 with a NACK queued. Unknown protocol names are skipped, so a
// client may offer names this server does not know as long as one of them fits.
int vesk_rpc_channel_base::server_handle_request(const char *line) {
  const char *word = first_word(line);
  if (!same_word(word, "REQUEST")) {
    set_failure("bad client protocol - no request found");
    send_nack("bad request");
    return 0;
  }
  request_line = line;
  const char *arg = next_word(word);
  if (!arg) {
    set_failure("bad client protocol - no request args found");
    send_nack("bad request args");
    return 0;
  }
  bool offers_auth = false, offers_noauth = false;
  // All names are read before the choice is made, so the order in which the client lists them has
  // no influence.
  for (; arg; arg = next_word(arg)) {
    if (same_word(arg, RPC_PROTOCOL_NAME_AUTH)) offers_auth = true;
    if (same_word(arg, RPC_PROTOCOL_NAME_NOAUTH)) offers_noauth = true;
  }
  int chosen = 0;
  switch (protocol_preference) {
    case RPC_PROTOCOL_NOAUTH:
      chosen = offers_noauth ? RPC_PROTOCOL_NOAUTH : 0;
      break;
    case RPC_PROTOCOL_BOTH:
      // The unauthenticated protocol is chosen only when the client did not offer the
      // authenticated one.
      chosen = offers_auth ? RPC_PROTOCOL_AUTH : (offers_noauth ? RPC_PROTOCOL_NOAUTH : 0);
      break;
    default:
      chosen = offers_auth ? RPC_PROTOCOL_AUTH : 0;
      break;
  }
  if (!chosen) {
    set_failure("bad client protocol - all request types invalid or unknown");
    send_nack("no valid protocols");
    return 0;
  }
  negotiated_protocol = chosen;
  reply_line = std::string("ACK ") +
               (chosen == RPC_PROTOCOL_AUTH ? RPC_PROTOCOL_NAME_AUTH : RPC_PROTOCOL_NAME_NOAUTH) +
               "\n";
  state = STATE_SERVER_ACK_PENDING;
  return 1;
}

// Gives 1 and STATE_NEGOTIATED for an acceptable ACK; every other line ends in STATE_FAILED with a
// text that says why.
int vesk_rpc_channel_base::client_handle_ack(const char *line) {
  const char *word = first_word(line);
  if (same_word(word, "NACK")) {
    std::string text = "server had no matching protocols";
    if (const char *reason = next_word(word)) {
      // The reason is the server's text: keep control characters out of our logs.
      char escaped[6000];
      // next_word points at the rest of the line, not at a single word, so "NACK no valid
      // protocols" yields the whole reason "no valid protocols".
      rpc_escape_peer_text(escaped, sizeof(escaped), reason);
      text += ": ";
      text += escaped;
    }
    set_failure(text.c_str());
    state = STATE_FAILED;
    return 0;
  }
  if (!same_word(word, "ACK")) {
    set_failure(same_word(word, "REQUEST")
                    ? "server sent us REQUEST instead of ack, perhaps not in server mode?"
                    : "server sent us trash instead of ack");
    state = STATE_FAILED;
    return 0;
  }
  reply_line = line;
  // Just the first word after ACK is examined, since the server names a single protocol.
  const char *arg = next_word(word);
  if (!arg) {
    set_failure("bad server ack - no args found");
    state = STATE_FAILED;
    return 0;
  }
  // Only a protocol this client offered is taken: an ACK for another one is a server that
  // ignored the request, and accepting it would drop the handshake the client asked for.
  int offered_auth = protocol_preference != RPC_PROTOCOL_NOAUTH;
  int offered_noauth = protocol_preference == RPC_PROTOCOL_NOAUTH ||
                       protocol_preference == RPC_PROTOCOL_BOTH;
  if (offered_auth && same_word(arg, RPC_PROTOCOL_NAME_AUTH)) {
    negotiated_protocol = RPC_PROTOCOL_AUTH;
  } else if (offered_noauth && same_word(arg, RPC_PROTOCOL_NAME_NOAUTH)) {
    negotiated_protocol = RPC_PROTOCOL_NOAUTH;
  } else {
    set_failure("bad server protocol - all request types invalid or unknown");
    state = STATE_FAILED;
    return 0;
  }
  state = STATE_NEGOTIATED;
  return 1;
}

// During negotiation this is the framer's space too, because bytes that follow the line feed in
// the same read go straight there.
int vesk_rpc_channel_base::get_rx_free_space() {
  if (state == STATE_FAILED || state == STATE_DESTROYED) return 0;
  return framer.get_rx_free_space();
}

// Works in any state: a frame given before the negotiation ends waits in the framer, and
// tx_has_data does not count it until then. A negative size is refused because the cast would turn
// -1 into 4294967295.
int vesk_rpc_channel_base::tx_send_block(const vesk_proto_framer_frameinfo *header,
                                         const unsigned char *payload, int size) {
  if (size < 0) return 0;
  return framer.tx_send_block(header, payload, uint32_t(size));
}

// On a server, frame bytes that came along with the request are in the framer before the ACK has
// left; they stay invisible here until the state is STATE_NEGOTIATED.
int vesk_rpc_channel_base::rx_get_block_available() {
  return state == STATE_NEGOTIATED ? framer.rx_get_block_available() : 0;
}

int vesk_rpc_channel_base::rx_get_block(vesk_proto_framer_frameinfo **header,
                                        unsigned char **payload, uint32_t *size) {
  return state == STATE_NEGOTIATED ? framer.rx_get_block(header, payload, size) : 0;
}

/*
 * Runs a handshake over the base channel and lets data frames through only once it is done. The
 * client sends a nonce and its public key; the server answers that nonce and sends its own nonce
 * and key; the client answers in turn, and the server returns a verdict. state names the handshake
 * message that may come next. Handshake frames share the base channel with data, are marked
 * OWNER_AUTH and are consumed in rx_get_block_available(), which rx_store_bytes() calls until the
 * data state is reached. If the base negotiates an unauthenticated protocol, the channel goes
 * directly to the data state.
 */
#include "net/rpc/channel_authenticated.h"

#include <openssl/rand.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "foundation/library_notify.h"
#include "net/keys/authority_key.h"
#include "net/keys/key_dir.h"
#include "net/keys/tolm.h"
#include "net/rpc/rpc_log.h"

namespace {
constexpr int kModule = NOTIFY_MODULE_VESK_RPC_AUTH_CHANNEL;
// Exactly 32 characters, so any 5-bit value is a valid index; make_nonce() relies on this.
constexpr const char *kNonceAlphabet = "0123456789abcdefghijklmnopqrstuv";

void note(int level, const char *text) { app_hook_library_notify(text, level, kModule); }
}  // namespace

// own_key is kept as a plain pointer and is not deleted by the destructor, so the caller keeps
// ownership and the key has to outlive its use here.
vesk_rpc_channel_authenticated::vesk_rpc_channel_authenticated(tolm *own_key_in, int mode_in)
    : mode(mode_in), base(mode_in), own_key(own_key_in) {
  if (mode == RPC_CHANNEL_CLIENT) {
    vesk_fixed_string name;
    vesk_expected_server_name(name);
    expected_server_name = name.data();
  }
  // Unless the preference is no authentication, a client begins its handshake right here, before a
  // status callback can be set.
  reset();
}

vesk_rpc_channel_authenticated::~vesk_rpc_channel_authenticated() {
  delete peer_key;
  own_key = nullptr;
  clear_current_frame();
}

// The header is released with delete and the payload with free(), and the two must not be swapped.
// Both accept null, so this may be called when no frame is held.
void vesk_rpc_channel_authenticated::clear_current_frame() {
  delete current_header;
  current_header = nullptr;
  free(current_payload);
  current_payload = nullptr;
  current_length = 0;
}

// Starts over with the same own key, callback and expected server name. The base is reset and the
// old failure cleared first, because client_start_handshake() sends through the base and may
// itself record a new failure.
void vesk_rpc_channel_authenticated::reset() {
  base.reset();
  memset(own_nonce, 0, sizeof(own_nonce));
  delete peer_key;
  peer_key = nullptr;
  failed = false;
  failure.clear();
  clear_current_frame();
  if (mode == RPC_CHANNEL_CLIENT) {
    client_start_handshake();
  } else if (mode == RPC_CHANNEL_SERVER) {
    state = AUTH_STATE_CNONCE_WAIT;
  } else {
    note(NOTIFY_SANITY, "vesk_rpc_channel_authenticated created with bogus server/client flag.");
    state = AUTH_STATE_FAILED;
  }
}

void vesk_rpc_channel_authenticated::set_status_callback(vesk_rpc_auth_status_callback callback,
                                                         void *context) {
  status_callback = callback;
  status_context = context;
  // A failure at construction (no own key) happened before anyone could listen; report it now
  // rather than leave the channel failed but silent.
  if (failed) report_status();
}

void vesk_rpc_channel_authenticated::set_expected_server_name(const char *name) {
  // Null becomes an empty name. The name is compared when the server's reply arrives, so a change
  // after that has no effect on the running handshake.
  expected_server_name = name ? name : "";
}

void vesk_rpc_channel_authenticated::set_protocol_preference(int preference) {
  // client_start_handshake() reads the preference when it runs; a change made here does not
  // withdraw a nonce already sent or alter the current state.
  base.set_protocol_preference(preference);
}

const char *vesk_rpc_channel_authenticated::get_fail_reason() {
  if (failed) return failure.c_str();
  // A failure of the base channel is adopted here, the first time someone asks. This getter can
  // therefore change the state, drop the peer key and run the status callback.
  if (base.get_fail_reason()) {
    general_auth_failure(nullptr);
    return failure.c_str();
  }
  return nullptr;
}

// Null before a key is imported and after a failure. A name alone does not mean the handshake is
// complete, since the key is stored before the peer's answer to the nonce is checked.
const char *vesk_rpc_channel_authenticated::get_peer_key_name() const {
  return peer_key ? peer_key->get_name() : nullptr;
}

const char *vesk_rpc_channel_authenticated::get_own_key_name() const {
  return own_key ? own_key->get_name() : nullptr;
}

int vesk_rpc_channel_authenticated::make_nonce() {
  // The challenge must be unpredictable to the peer: it comes from the cryptographic source.
  unsigned char random[RPC_NONCE_LENGTH];
  // On failure the callers abandon the handshake, so a predictable challenge is never sent.
  if (RAND_bytes(random, sizeof(random)) != 1) {
    memset(own_nonce, 0, sizeof(own_nonce));
    return 0;
  }
  // 256 is a multiple of 32, so masking favours no character. A random byte of 42 gives 42 & 31 =
  // 10, which is 'a'.
  for (int i = 0; i < RPC_NONCE_LENGTH; i++) own_nonce[i] = kNonceAlphabet[random[i] & 31];
  own_nonce[RPC_NONCE_LENGTH] = 0;
  return 1;
}

void vesk_rpc_channel_authenticated::client_start_handshake() {
  // Nothing is sent in this case; rx_get_block_available() moves on to the data state once the
  // base has negotiated an unauthenticated protocol.
  if (base.get_protocol_preference() == RPC_PROTOCOL_NOAUTH) {
    state = AUTH_STATE_NOAUTH_WAIT;
    return;
  }
  // Set before anything can fail: general_auth_failure() below must have the last word on state.
  state = AUTH_STATE_SNONCE_WAIT;
  vesk_fixed_string key_text;
  if (!own_key || !make_nonce() || !own_key->epkt(key_text)) {
    general_auth_failure("Internal Error");
    return;
  }
  vesk_rpc::vesk_rpc_channel_auth message;
  message.set_auth_message_type(vesk_rpc::CLIENT_NONCE);
  message.set_client_nonce(own_nonce);
  message.set_client_public_key(key_text.data());
  send_oob_auth_proto(message);
}

int vesk_rpc_channel_authenticated::send_oob_auth_proto(
    const vesk_rpc::vesk_rpc_channel_auth &message) {
  size_t size = message.ByteSizeLong();
  // Checked before serializing, because the buffer below has this fixed size.
  if (size > size_t(RPC_AUTH_MAX_MESSAGE)) {
    rpc_notify(NOTIFY_SANITY, kModule,
               "Error in vesk_rpc_channel_authenticated::send_oob_auth_proto(), proto frame size "
               "%d is too large.",
               int(size));
    general_auth_failure("Internal Error");
    return 0;
  }
  unsigned char buffer[RPC_AUTH_MAX_MESSAGE];
  if (!message.SerializeToArray(buffer, int(size))) {
    note(NOTIFY_SANITY,
         "Error in vesk_rpc_channel_authenticated::send_oob_auth_proto(), proto serialize "
         "failed?");
    general_auth_failure("Internal Error");
    return 0;
  }
  vesk_proto_framer_frameinfo header;
  header.set_proto_name(RPC_AUTH_PROTO_NAME);
  // This mark makes the receiving end treat the frame as part of the handshake instead of handing
  // it to its upper layer.
  header.set_owner(vesk_rpc::OWNER_AUTH);
  return base.tx_send_block(&header, buffer, int(size));
}

int vesk_rpc_channel_authenticated::rx_store_bytes(const unsigned char *bytes, int n) {
  int result = base.rx_store_bytes(bytes, n);
  // Until the data state is reached the handshake has to advance by itself, so arriving bytes
  // drive it. Afterwards frames wait until the upper layer asks. The result is the base's own,
  // even if the handshake fails during this call.
  if (state != AUTH_STATE_DATA) rx_get_block_available();
  return result;
}

void vesk_rpc_channel_authenticated::enter_data_state() {
  // Changed before the report, so that the callback can already send with tx_send_block().
  state = AUTH_STATE_DATA;
  report_status();
}

int vesk_rpc_channel_authenticated::rx_get_block_available() {
  if (failed) return 0;
  // Covers the unauthenticated case: no handshake message will come, so the finished negotiation
  // itself opens the channel. This call still returns 0; frames already waiting are found by the
  // next one.
  if (state != AUTH_STATE_DATA && state != AUTH_STATE_FAILED &&
      base.get_state() == vesk_rpc_channel_base::STATE_NEGOTIATED &&
      !base.is_authenticated_protocol()) {
    enter_data_state();
    return 0;
  }
  // A frame found earlier but not yet taken is offered again. Fetching another would overwrite its
  // pointers and leak it.
  if (current_header) return 1;
  // Handshake frames are used up here and do not count as available. If the final verdict and a
  // data frame arrive together, the first turn enters the data state and the second returns 1. A
  // failure ends the loop, leaving later frames unread.
  while (!failed && base.rx_get_block(&current_header, &current_payload, &current_length)) {
    if (current_header->owner() == vesk_rpc::OWNER_AUTH) {
      handle_auth_packet();
      clear_current_frame();
      continue;
    }
    if (state == AUTH_STATE_DATA) return 1;
    clear_current_frame();
    note(NOTIFY_PERR,
         "Error in vesk_rpc_channel_authenticated::rx_get_block_available(), got data frame in "
         "non-data mode?");
    general_auth_failure("Protocol Error");
  }
  return 0;
}

// Ownership passes to the caller, who must delete the header and free() the payload. A part whose
// pointer is null is released here instead. Clearing the members afterwards lets the next frame be
// fetched and prevents a double release.
int vesk_rpc_channel_authenticated::rx_get_block(vesk_proto_framer_frameinfo **header,
                                                 unsigned char **payload, uint32_t *length) {
  if (!rx_get_block_available()) return 0;
  if (header)
    *header = current_header;
  else
    delete current_header;
  if (payload)
    *payload = current_payload;
  else
    free(current_payload);
  if (length) *length = current_length;
  current_header = nullptr;
  current_payload = nullptr;
  current_length = 0;
  return 1;
}

int vesk_rpc_channel_authenticated::tx_send_block(const vesk_proto_framer_frameinfo *header,
                                                  const unsigned char *payload, int size) {
  // Before the handshake completes this returns 0 without recording a failure, so the sender
  // should wait for the status callback.
  if (state != AUTH_STATE_DATA || !header) return 0;
  // The peer would take such a frame for a handshake message.
  if (header->owner() == vesk_rpc::OWNER_AUTH) {
    note(NOTIFY_SANITY,
         "vesk_rpc_channel_authenticated upper layer attempted to send frame owned by us");
    general_auth_failure("Internal Error");
    return 0;
  }
  return base.tx_send_block(header, payload, size);
}

void vesk_rpc_channel_authenticated::handle_auth_packet() {
  const std::string &received = current_header->proto_name();
  if (received != RPC_AUTH_PROTO_NAME) {
    char shown[512];
    // The name comes from the peer, so it is escaped before it goes into the log.
    rpc_escape_peer_text(shown, sizeof(shown), received.c_str());
    rpc_notify(NOTIFY_PERR, kModule,
               "Error in vesk_rpc_channel_authenticated::handle_auth_packet(), expected proto "
               "type %s, got type %s.",
               RPC_AUTH_PROTO_NAME, shown);
    general_auth_failure("Protocol Error");
    return;
  }
  vesk_rpc::vesk_rpc_channel_auth message;
  if (!message.ParseFromArray(current_payload, int(current_length))) {
    note(NOTIFY_PERR, "Error in vesk_rpc_channel_authenticated::handle_auth_packet(), parse failed.");
    general_auth_failure("Protocol Error");
    return;
  }
  // The first switch only finds the state each message requires, and the second runs the handler.
  // With the check between them, no handler sees a message out of turn: CLIENT_HASH during
  // AUTH_STATE_CNONCE_WAIT, for example, fails the channel. No entry names the data state, so a
  // finished handshake cannot be repeated without reset().
  int required = -1;
  const char *wrong_state = nullptr;
  switch (message.auth_message_type()) {
    case vesk_rpc::CLIENT_NONCE:
      required = AUTH_STATE_CNONCE_WAIT;
      wrong_state = "not in cnonce wait state.";
      break;
    case vesk_rpc::SERVER_NONCE_HASH:
      required = AUTH_STATE_SNONCE_WAIT;
      wrong_state = "not in snonce wait state.";
      break;
    case vesk_rpc::CLIENT_HASH:
      required = AUTH_STATE_HASH_WAIT;
      wrong_state = "not in hash wait state.";
      break;
    case vesk_rpc::SERVER_RESPONSE:
      required = AUTH_STATE_VERDICT_WAIT;
      wrong_state = "not in verdict wait state.";
      break;
    // Has no required state, so the peer can also end the channel after data has begun to flow.
    case vesk_rpc::MESSAGE_TYPE_ABORT:
      general_auth_failure("Peer Requested Close");
      return;
    default:
      note(NOTIFY_PERR, "Error in vesk_rpc_channel_authenticated::handle_auth_packet(), parse failed.");
      general_auth_failure("Protocol Error");
      return;
  }
  if (state != required) {
    rpc_notify(NOTIFY_PERR, kModule,
               "Error in vesk_rpc_channel_authenticated::handle_auth_packet(), %s", wrong_state);
    general_auth_failure("Protocol Error");
    return;
  }
  switch (message.auth_message_type()) {
    case vesk_rpc::CLIENT_NONCE:
      server_handle_client_nonce(message);
      break;
    case vesk_rpc::SERVER_NONCE_HASH:
      client_handle_server_nonce_hash(message);
      break;
    case vesk_rpc::CLIENT_HASH:
      try_finish_3way_handshake(message);
      break;
    default:
      client_handle_auth_failure(message);
      break;
  }
}

// Replaces any earlier peer key. Returns 1 only if the text was imported and the authority
// signature check passed; on 0 peer_key is null, so a rejected key is never left behind.
int vesk_rpc_channel_authenticated::import_peer_key(const std::string &key_text) {
  delete peer_key;
  peer_key = new tolm();
  if (peer_key->ipkt(key_text.c_str()) && check_authority_public_signature(peer_key)) return 1;
  delete peer_key;
  peer_key = nullptr;
  return 0;
}

void vesk_rpc_channel_authenticated::server_handle_client_nonce(
    const vesk_rpc::vesk_rpc_channel_auth &message) {
  // This is a minimum; a longer nonce is accepted.
  if (message.client_nonce().size() < size_t(RPC_NONCE_LENGTH)) {
    general_auth_failure("Bad Client Nonce");
    return;
  }
  if (message.client_public_key().empty() || !import_peer_key(message.client_public_key())) {
    general_auth_failure("Bad Client Public Key");
    return;
  }
  vesk_fixed_string signature, key_text;
  // Besides answering the client's nonce, this makes the server's own, which
  // try_finish_3way_handshake() later checks the client's answer against.
  if (!own_key || !own_key->ss(signature, message.client_nonce().c_str()) || !make_nonce() ||
      !own_key->epkt(key_text)) {
    general_auth_failure("Internal Error");
    return;
  }
  vesk_rpc::vesk_rpc_channel_auth reply;
  reply.set_auth_message_type(vesk_rpc::SERVER_NONCE_HASH);
  reply.set_server_hash(signature.data());
  reply.set_server_nonce(own_nonce);
  reply.set_server_public_key(key_text.data());
  // The state advances only if the frame was accepted for sending. Setting it regardless would
  // overwrite the AUTH_STATE_FAILED left by a failed send_oob_auth_proto().
  if (send_oob_auth_proto(reply)) state = AUTH_STATE_HASH_WAIT;
}

void vesk_rpc_channel_authenticated::client_handle_server_nonce_hash(
    const vesk_rpc::vesk_rpc_channel_auth &message) {
  if (message.server_nonce().size() < size_t(RPC_NONCE_LENGTH)) {
    general_auth_failure("Bad Server Nonce");
    return;
  }
  if (message.server_public_key().empty() || !import_peer_key(message.server_public_key())) {
    general_auth_failure("Bad Server Public Key");
    return;
  }
  const char *peer_name = peer_key->get_name();
  // The authority signature alone does not show that this key belongs to the wanted server, so its
  // name must match as well.
  if (!peer_name || expected_server_name != peer_name) {
    char shown[512], expected[512];
    rpc_escape_peer_text(shown, sizeof(shown), peer_name);
    rpc_escape_peer_text(expected, sizeof(expected), expected_server_name.c_str());
    rpc_notify(NOTIFY_PERR, kModule,
               "Error in vesk_rpc_channel_authenticated::client_handle_server_nonce_hash(), "
               "server key name '%s' is not the expected '%s'.",
               shown, expected);
    general_auth_failure("Bad Server Public Key");
    return;
  }
  // The two keys are compared by their encoded form, so a server presenting this client's own key
  // is refused even if the name matches. An empty result means that no usable own key exists,
  // which is reported as an internal error and not blamed on the server.
  std::string own_der = own_key ? own_key->public_der() : std::string();
  if (own_der.empty() || own_der == peer_key->public_der()) {
    note(NOTIFY_PERR,
         own_der.empty()
             ? "Error in vesk_rpc_channel_authenticated::client_handle_server_nonce_hash(), no "
               "own key."
             : "Error in vesk_rpc_channel_authenticated::client_handle_server_nonce_hash(), "
               "server presented our own key.");
    general_auth_failure(own_der.empty() ? "Internal Error" : "Bad Server Public Key");
    return;
  }
  // Tests the server's answer to the nonce sent in client_start_handshake(). This comes before the
  // client answers the server's nonce, so a server that fails gets an abort and no answer. The
  // abort is sent ahead of the failure report, while the channel can still carry it.
  if (!peer_key->vss(own_nonce, message.server_hash().c_str())) {
    vesk_rpc::vesk_rpc_channel_auth abort_message;
    abort_message.set_auth_message_type(vesk_rpc::MESSAGE_TYPE_ABORT);
    send_oob_auth_proto(abort_message);
    general_auth_failure("Invalid Login");
    return;
  }
  vesk_fixed_string signature;
  if (!own_key->ss(signature, message.server_nonce().c_str())) {
    general_auth_failure("Internal Error");
    return;
  }
  vesk_rpc::vesk_rpc_channel_auth reply;
  reply.set_auth_message_type(vesk_rpc::CLIENT_HASH);
  reply.set_client_hash(signature.data());
  // The client may not send data yet; it first waits for the server's verdict.
  if (send_oob_auth_proto(reply)) state = AUTH_STATE_VERDICT_WAIT;
}

void vesk_rpc_channel_authenticated::try_finish_3way_handshake(
    const vesk_rpc::vesk_rpc_channel_auth &message) {
  vesk_rpc::vesk_rpc_channel_auth reply;
  reply.set_auth_message_type(vesk_rpc::SERVER_RESPONSE);
  if (peer_key && peer_key->vss(own_nonce, message.client_hash().c_str())) {
    reply.set_connect_status(vesk_rpc::CONNECT_SUCCESS);
    // The verdict goes out before the status callback runs. Data sent by that callback therefore
    // follows it; arriving first, it would fail the client with "Protocol Error".
    if (send_oob_auth_proto(reply)) enter_data_state();
    return;
  }
  note(NOTIFY_PERR,
       "Error in vesk_rpc_channel_authenticated::try_finish_3way_handshake(), bad hash compare.");
  // The verdict is queued before the failure is reported, so the close that follows the report
  // still carries it to the client.
  reply.set_connect_status(vesk_rpc::CONNECT_FAIL);
  send_oob_auth_proto(reply);
  general_auth_failure("Invalid Client Credentials");
}

// Handles both verdicts, not just rejection. Any status other than CONNECT_SUCCESS counts as a
// refusal.
void vesk_rpc_channel_authenticated::client_handle_auth_failure(
    const vesk_rpc::vesk_rpc_channel_auth &message) {
  if (message.connect_status() == vesk_rpc::CONNECT_SUCCESS) {
    enter_data_state();
    return;
  }
  note(NOTIFY_PERR, "vesk_rpc_channel_authenticated::client_handle_auth_failure(), server rejected us.");
  general_auth_failure("Client Credentials Rejected");
}

// The nonce and peer key are dropped on every call, so nothing from the broken handshake can be
// used again. Only the first reason is kept: a later call logs its text and reports the original
// reason once more.
void vesk_rpc_channel_authenticated::general_auth_failure(const char *text) {
  memset(own_nonce, 0, sizeof(own_nonce));
  delete peer_key;
  peer_key = nullptr;
  state = AUTH_STATE_FAILED;
  if (failed) {
    rpc_notify(NOTIFY_SANITY, kModule,
               "vesk_rpc_channel_authenticated::general_auth_failure(), already got failure "
               "reason '%s', new fail string '%s'.",
               failure.c_str(), text ? text : "(null)");
    report_status();
    return;
  }
  const char *reason = base.get_fail_reason();
  // A local text and a base reason are joined: "Protocol Error" with a base reason of "closed"
  // reads "Protocol Error - closed". A null text, as passed by get_fail_reason(), leaves just the
  // base reason.
  if (text && reason) {
    failure = std::string(text) + " - " + reason;
  } else if (text) {
    failure = text;
  } else if (reason) {
    failure = reason;
  } else {
    note(NOTIFY_SANITY, "vesk_rpc_channel_authenticated double null failure string?");
    failure = "internal failure - double null(?)";
  }
  // Set before the report, because report_status() passes a reason only when this flag is set.
  failed = true;
  report_status();
}

void vesk_rpc_channel_authenticated::report_status() {
  if (!status_callback) return;
  // A null reason tells the callback that the data state was reached. Otherwise the text belongs
  // to this channel and reset() clears it, so a callback that wants to keep it must copy it.
  status_callback(this, status_context, failed ? failure.c_str() : nullptr);
}

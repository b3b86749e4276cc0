#include "test_server.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <deque>
#include <map>
#include <memory>

#include "foundation/library_notify.h"
#include "foundation/string_buffer.h"
#include "net/keys/key_dir.h"
#include "net/keys/key_maker.h"
#include "net/keys/tolm.h"
#include "net/listening_socket.h"
#include "net/rpc/rpc_socket.h"
#include "net/server_main.h"
#include "net/tls_context.h"
#include "self_signed.h"
#include "wire_fields.h"

namespace {

constexpr const char *LOOPBACK = "127.0.0.1";
constexpr const char *UNSIGNED_KEY_NAME = "quellmoor-dev-server";
constexpr int UNSIGNED_KEY_BITS = 1024;
// How long after the handshake the close-abruptly fault cuts the connection.
constexpr double ABRUPT_CLOSE_DELAY = 0.2;
// Time between two passes of the server's loop.
constexpr useconds_t PASS_INTERVAL_US = 2000;

volatile sig_atomic_t stop_requested = 0;
void on_stop_signal(int) { stop_requested = 1; }
// The SIGUSR1 signals received, and the script holds they have let go on.
volatile sig_atomic_t holds_released = 0;
int holds_passed = 0;
void on_release_signal(int) { holds_released = holds_released + 1; }

double now_seconds() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

std::string hex_text(const std::string &bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// A packet's payload as its fields, decoded by the message its type names.
std::string decoded_fields(const std::string &type, const std::string &payload) {
  std::string fields;
  wire_decode(wire_message_by_type(type), payload, fields);
  return fields;
}

class test_server;

// Writes one record line per received packet (and '#' lines for what happens to connections).
// With a delay each line is held that long before it is written, in order: the record then
// lags what arrived, as it would behind a slow client or on a slow machine.
class packet_recorder {
 public:
  ~packet_recorder() { write_held(1); }
  int open(const std::string &path) {
    if (path.empty()) {
      out_ = stdout;
      return 1;
    }
    out_ = fopen(path.c_str(), "w");
    return out_ != nullptr;
  }
  void set_delay(double seconds) { delay_ = seconds; }
  // fields: the payload as decoded_fields gives it.
  void packet(const std::string &service, const std::string &type, const std::string &fields,
              const std::string &payload) {
    add("packet service=" + wire_escape(service) + " type=" + wire_escape(type) + " " + fields +
        " payload=" + hex_text(payload) + "\n");
  }
  void note(const std::string &text) { add("# " + text + "\n"); }
  // Writes the held lines whose time has come, or all of them.
  void write_held(int all) {
    const double now = now_seconds();
    while (!held_.empty() && (all || held_.front().first <= now)) {
      write(held_.front().second);
      held_.pop_front();
    }
  }

 private:
  void add(std::string line) {
    if (delay_ <= 0) {
      write(line);
      return;
    }
    held_.emplace_back(now_seconds() + delay_, std::move(line));
  }
  void write(const std::string &line) {
    if (!out_) return;
    fwrite(line.data(), 1, line.size(), out_);
    fflush(out_);
  }

  FILE *out_ = stdout;
  double delay_ = 0;
  std::deque<std::pair<double, std::string>> held_;
};

class test_connection;

// One received packet as an awaiting script step compares it: service, type and decoded fields.
std::string packet_key(const std::string &service, const std::string &type,
                       const std::string &fields) {
  return service + " " + type + " " + fields;
}

// A packet key with its letters in lower case, for an await that takes either case.
std::string lower_case(std::string text) {
  for (char &c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Records every packet of one service, and keeps it for the connection's awaiting steps.
class recording_handler : public vesk_rpc_channel_packet_handler_base {
 public:
  recording_handler(const char *service, packet_recorder *recorder,
                    std::vector<std::string> *received)
      : vesk_rpc_channel_packet_handler_base(service), recorder_(recorder), received_(received) {}
  int handle_packet(vesk_rpc_channel_interface *, const vesk_proto_framer_frameinfo *header,
                    const unsigned char *payload, uint32_t length) override {
    std::string bytes = payload ? std::string(reinterpret_cast<const char *>(payload), length)
                                : std::string();
    const std::string fields = decoded_fields(header->proto_name(), bytes);
    recorder_->packet(header->rpc_service_name(), header->proto_name(), fields, bytes);
    received_->push_back(packet_key(header->rpc_service_name(), header->proto_name(), fields));
    return 1;
  }

 private:
  packet_recorder *recorder_;
  std::vector<std::string> *received_;
};

// The services a client sends on, and those a recording also accepts in case a client sends them.
const char *const recorded_services[] = {
    "text_block", "versioninfo", "kvp",   "skystate", "popup_window_create",
    "hint",       "fkey",        "hpbar", "xp2l",     "enemyhp",
    "iconbar",    "sound",       "music", "channelsend", "room_terrain_metadata",
};

class test_server {
 public:
  explicit test_server(const test_server_options &options) : options_(options) {}
  int run();

  const test_server_options &options() const { return options_; }
  packet_recorder &recorder() { return recorder_; }
  const std::vector<script_step> &script() const { return script_; }
  tolm *key() { return key_.get(); }
  void connection_ended() {
    ended_++;
  }
  std::vector<test_connection *> &connections() { return connections_; }

 private:
  int load_key(std::string &error);

  test_server_options options_;
  packet_recorder recorder_;
  std::vector<script_step> script_;
  std::unique_ptr<tolm> key_;
  std::vector<test_connection *> connections_;
  int ended_ = 0;
};

class test_connection : public vesk_server_rpc_socket {
 public:
  test_connection(test_server *server)
      : vesk_server_rpc_socket(0, server->key(), RPC_CHANNEL_SERVER, status_callback),
        server_(server) {
    server_->connections().push_back(this);
  }
  ~test_connection() override {
    auto &all = server_->connections();
    for (size_t i = 0; i < all.size(); i++)
      if (all[i] == this) all.erase(all.begin() + i);
  }

  static void status_callback(vesk_server_rpc_socket *socket, const char *peer,
                              const char *fail_text) {
    auto *self = static_cast<test_connection *>(socket);
    if (fail_text) {
      self->server_->recorder().note(std::string("handshake failed: ") + fail_text);
      self->transport_failed(fail_text);
      return;
    }
    self->server_->recorder().note(std::string("authenticated peer=") + (peer ? peer : "(null)"));
    for (const char *service : recorded_services) {
      auto *handler = new recording_handler(service, &self->server_->recorder(), &self->received_);
      if (!self->register_packet_handler(handler)) delete handler;
    }
    self->authenticated_ = 1;
    self->script_clock_ = now_seconds();
    self->start_fault();
  }

  // Moves the script on as far as its pauses allow, and answers what the client sent, packet by
  // packet in the order they came: the script's pending await takes a packet first, an answer
  // armed by then gets the rest.
  void tick() {
    if (!authenticated_ || finished_) return;
    // Late enough for the verdict and the client's first packets to have passed.
    if (server_->options().fault == FAULT_CLOSE_ABRUPTLY &&
        now_seconds() > script_clock_ + ABRUPT_CLOSE_DELAY) {
      drop();
      finished_ = 1;
      return;
    }
    taken_.resize(received_.size());
    play();
    while (!finished_ && examined_ < received_.size()) {
      const size_t packet = examined_++;
      play();
      if (!finished_ && !taken_[packet]) answer(packet);
    }
  }

  // Plays the script's steps as far as its pauses allow: a wait until its time, an await until
  // a packet it takes has been examined.
  void play() {
    const auto &steps = server_->script();
    while (next_step_ < steps.size()) {
      const script_step &step = steps[next_step_];
      if (step.kind == script_step::WAIT) {
        if (now_seconds() < script_clock_ + step.seconds) return;
        script_clock_ += step.seconds;
        next_step_++;
        continue;
      }
      if (step.kind == script_step::AWAIT) {
        // Only what arrived since the last awaited packet counts, and was not answered; later
        // waits start from here.
        const std::string wanted =
            packet_key(step.service, step.type, decoded_fields(step.type, step.payload));
        auto matches = [&](const std::string &packet) {
          return step.any_case ? lower_case(packet) == lower_case(wanted) : packet == wanted;
        };
        while (awaited_ < examined_ && (taken_[awaited_] || !matches(received_[awaited_])))
          awaited_++;
        if (awaited_ == examined_) return;
        taken_[awaited_++] = 1;
        script_clock_ = now_seconds();
        next_step_++;
        continue;
      }
      if (step.kind == script_step::HOLD) {
        if (holds_passed >= holds_released) return;
        holds_passed++;
        server_->recorder().note("hold released");
        script_clock_ = now_seconds();
        next_step_++;
        continue;
      }
      if (step.kind == script_step::OTHERWISE) {
        otherwise_ = step.answer.empty() ? nullptr : &step;
        next_step_++;
        continue;
      }
      if (step.kind == script_step::ANSWER) {
        for (const std::string &payload : step.answered)
          answers_[packet_key(step.service, step.type, decoded_fields(step.type, payload))] = &step;
        next_step_++;
        continue;
      }
      next_step_++;
      if (!play_step(step)) return;
    }
  }

  // Plays one step that sends, notes or ends the session: 0 once it has ended it.
  int play_step(const script_step &step) {
    if (step.kind == script_step::SEND) {
      send_payload(step.service, step.type, step.payload);
    } else if (step.kind == script_step::NOTE) {
      server_->recorder().note(step.payload);
    } else if (step.kind == script_step::CLOSE) {
      server_->recorder().note("script closes the connection");
      close_delayed("script close");
      finished_ = 1;
      return 0;
    } else if (step.kind == script_step::DROP) {
      server_->recorder().note("script drops the connection");
      drop();
      finished_ = 1;
      return 0;
    }
    return 1;
  }

  // The armed answer to a packet, if any, takes it and plays; a line of text that none takes
  // goes to the armed otherwise.
  void answer(size_t packet) {
    const auto found = answers_.find(received_[packet]);
    const script_step *answering = found != answers_.end() ? found->second : nullptr;
    if (!answering && otherwise_ && received_[packet].rfind("text_block ", 0) == 0)
      answering = otherwise_;
    if (!answering) return;
    taken_[packet] = 1;
    for (const script_step &step : answering->answer)
      if (!play_step(step)) return;
  }

  void send_payload(const std::string &service, const std::string &type,
                    const std::string &payload) {
    // Straight into the channel, so the type name can be anything the script says.
    vesk_proto_framer_frameinfo header;
    header.set_proto_name(type);
    header.set_rpc_service_name(service);
    header.set_rpc_message_type(vesk_rpc::RPC_MESSAGE_TYPE_PACKET);
    channel.tx_send_block(&header, reinterpret_cast<const unsigned char *>(payload.data()),
                          static_cast<int>(payload.size()));
  }

  void process_input() override {
    if (server_->options().fault == FAULT_IGNORE_PINGS &&
        channel.get_state() == vesk_rpc_channel_authenticated::AUTH_STATE_DATA) {
      vesk_proto_framer_frameinfo *header = nullptr;
      unsigned char *payload = nullptr;
      uint32_t length = 0;
      while (channel.rx_get_block_available() && channel.rx_get_block(&header, &payload, &length)) {
        bool ping = header->rpc_message_type() == vesk_rpc::RPC_MESSAGE_TYPE_TRANSACTION_REQUEST &&
                    header->rpc_service_name() == RPC_KEEPALIVE_SERVICE;
        if (ping)
          server_->recorder().note("ignored a ping");
        else
          ci.rx_store_block(header, payload, length);
        delete header;
        free(payload);
      }
    }
    vesk_server_rpc_socket::process_input();
  }

  vesk_socket_buffer *get_next_outgoing_frame() override {
    vesk_socket_buffer *buffer = vesk_server_rpc_socket::get_next_outgoing_frame();
    if (!buffer) return buffer;
    test_server_fault fault = server_->options().fault;
    if (fault == FAULT_NOAUTH && !ack_rewritten_) rewrite_ack(buffer);
    if (fault == FAULT_CORRUPT_BLOCK && corrupt_armed_ && !corrupted_ && buffer->length > 0) {
      // The last byte belongs to the packet queued for this fault (the handshake's verdict may
      // share the buffer, ahead of it): that block's check no longer matches.
      buffer->data[buffer->length - 1] ^= 0x5A;
      corrupted_ = 1;
      server_->recorder().note("corrupted one block");
    }
    return buffer;
  }

  // The library's own keepalive runs here as in any server; its outcome goes into the record, so
  // that a test can tell that the session was checked while it ran.
  void keepalive_result(int failed, int own_rtt, int own_smoothed, int peer_rtt,
                        int peer_smoothed) override {
    server_->recorder().note(failed ? std::string("keepalive failed")
                                    : "keepalive answered in " + std::to_string(own_rtt) + " ms");
    vesk_server_rpc_socket::keepalive_result(failed, own_rtt, own_smoothed, peer_rtt, peer_smoothed);
  }

  void do_delayed_close(const char *reason) override {
    note_end(reason);
    vesk_server_rpc_socket::do_delayed_close(reason);
  }
  void do_transport_failed_close(const char *reason) override {
    note_end(reason);
    vesk_server_rpc_socket::do_transport_failed_close(reason);
  }

 private:
  void start_fault() {
    switch (server_->options().fault) {
      case FAULT_WRONG_TYPE:
        send_payload("skystate", "wendle_rpc.popup_window", std::string("\x08\x01", 2));
        break;
      case FAULT_UNKNOWN_SERVICE:
        send_payload("weather", "wendle_rpc.sky_and_time", std::string("\x08\x01", 2));
        break;
      case FAULT_CORRUPT_BLOCK:
        send_payload("text_block", "vesk_client_rpc.text_block", std::string("\x0a\x02hi", 4));
        corrupt_armed_ = 1;
        break;
      default:
        break;
    }
  }

  // The server's first line is its "ACK <protocol>" answer; the unauthenticated protocol's name
  // takes its place.
  void rewrite_ack(vesk_socket_buffer *buffer) {
    std::string text(buffer->data, buffer->length);
    size_t end = text.find('\n');
    if (text.compare(0, 4, "ACK ") != 0 || end == std::string::npos) return;
    std::string line = std::string("ACK ") + RPC_PROTOCOL_NAME_NOAUTH;
    text = line + text.substr(end);
    memcpy(buffer->data, text.data(), text.size());
    buffer->length = static_cast<int>(text.size());
    ack_rewritten_ = 1;
    server_->recorder().note("answered with the unauthenticated protocol");
  }

  void drop() {
    server_->recorder().note("closing abruptly");
    transport_failed("test server drop");
  }

  void note_end(const char *reason) {
    if (ended_) return;
    ended_ = 1;
    server_->recorder().note(std::string("connection closed: ") + (reason ? reason : "(null)"));
    server_->connection_ended();
  }

  test_server *server_;
  int authenticated_ = 0;
  int finished_ = 0;
  int ended_ = 0;
  int ack_rewritten_ = 0;
  int corrupt_armed_ = 0;
  int corrupted_ = 0;
  size_t next_step_ = 0;
  double script_clock_ = 0;
  // What the client sent, as packet_key has it; which of it an await or an answer took; how far
  // the awaiting steps have looked, and how far the packets have been examined.
  std::vector<std::string> received_;
  std::vector<char> taken_;
  size_t awaited_ = 0;
  size_t examined_ = 0;
  // The answers armed so far, by the packet (as packet_key has it) that each answers; the
  // otherwise armed, if any.
  std::map<std::string, const script_step *> answers_;
  const script_step *otherwise_ = nullptr;
};

class test_listener : public vesk_listening_socket {
 public:
  explicit test_listener(test_server *server) : server_(server) {}
  vesk_server_socket_writeable *make_connection_socket() override {
    return new test_connection(server_);
  }

 private:
  test_server *server_;
};

int test_server::load_key(std::string &error) {
  vesk_fixed_string reason;
  switch (options_.fault) {
    case FAULT_UNSIGNED_KEY:
      key_.reset(vesk_key_make(UNSIGNED_KEY_NAME, UNSIGNED_KEY_BITS));
      break;
    case FAULT_CLIENT_KEY:
      key_.reset(vesk_load_client_identity_key(reason));
      break;
    default:
      key_.reset(vesk_load_server_key(reason));
      break;
  }
  if (!key_) error = std::string("cannot load the server key: ") + reason.data();
  return key_ != nullptr;
}

int test_server::run() {
  std::string error;
  if (!options_.script_file.empty() &&
      !load_session_script(options_.script_file.c_str(), script_, error)) {
    fprintf(stderr, "quellmoor-testserver: %s\n", error.c_str());
    return 2;
  }
  if (!recorder_.open(options_.record_file)) {
    fprintf(stderr, "quellmoor-testserver: cannot write %s\n", options_.record_file.c_str());
    return 2;
  }
  recorder_.set_delay(options_.record_delay);
  std::string certificate, private_key;
  if (!make_self_signed_identity(certificate, private_key, error)) {
    fprintf(stderr, "quellmoor-testserver: %s\n", error.c_str());
    return 2;
  }
  ssl_set_static_certificate(certificate.c_str());
  ssl_set_static_private_key(private_key.c_str());
  if (!server_main_startup(0, nullptr)) {
    fprintf(stderr, "quellmoor-testserver: main loop start-up failed\n");
    return 1;
  }
  if (!load_key(error)) {
    fprintf(stderr, "quellmoor-testserver: %s\n", error.c_str());
    return 1;
  }
  test_listener *listener = new test_listener(this);
  char reason[256] = "";
  if (!listener->open(LOOPBACK, options_.port, reason, sizeof reason)) {
    fprintf(stderr, "quellmoor-testserver: cannot listen: %s\n", reason);
    return 1;
  }
  if (!options_.port_file.empty()) {
    // Written under another name and renamed, so a reader never sees half a number.
    std::string temporary = options_.port_file + ".tmp";
    FILE *f = fopen(temporary.c_str(), "w");
    if (!f) return 1;
    fprintf(f, "%d\n", listener->port);
    fclose(f);
    rename(temporary.c_str(), options_.port_file.c_str());
  }
  recorder_.note("listening on " + std::string(LOOPBACK) + ":" + std::to_string(listener->port));

  signal(SIGTERM, on_stop_signal);
  signal(SIGINT, on_stop_signal);
  signal(SIGUSR1, on_release_signal);
  double deadline = now_seconds() + options_.max_seconds;
  while (!stop_requested && now_seconds() < deadline) {
    server_main_loop_pass();
    for (size_t i = 0; i < connections_.size(); i++) connections_[i]->tick();
    recorder_.write_held(0);
    if (options_.once && ended_ > 0 && connections_.empty()) break;
    usleep(PASS_INTERVAL_US);
  }
  recorder_.note("stopping");
  server_main_shutdown();
  // Whatever is still held is written before the server ends: the record is whole.
  recorder_.write_held(1);
  return 0;
}

}  // namespace

int test_server_fault_by_name(const char *name, test_server_fault *fault) {
  static const struct {
    const char *name;
    test_server_fault fault;
  } table[] = {
      {"none", FAULT_NONE},
      {"ignore-pings", FAULT_IGNORE_PINGS},
      {"unsigned-key", FAULT_UNSIGNED_KEY},
      {"client-key", FAULT_CLIENT_KEY},
      {"noauth", FAULT_NOAUTH},
      {"wrong-type", FAULT_WRONG_TYPE},
      {"unknown-service", FAULT_UNKNOWN_SERVICE},
      {"corrupt-block", FAULT_CORRUPT_BLOCK},
      {"close-abruptly", FAULT_CLOSE_ABRUPTLY},
  };
  for (const auto &row : table)
    if (strcmp(row.name, name) == 0) {
      *fault = row.fault;
      return 1;
    }
  return 0;
}

int run_test_server(const test_server_options &options) {
  test_server server(options);
  return server.run();
}

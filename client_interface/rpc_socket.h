// The client's connection to the game server: an RPC socket in client mode (TCP, TLS, the
// negotiation line, the framers, the RSA handshake, the channel interface and its keepalive)
// that reports its progress to its connection holder, registers the game's receive handlers once
// authenticated, sends command lines as text packets, turns keepalive results into the ping
// display, lag warnings and a time-out, and hands its close to the holder.
//
// One object per connection attempt, made by start_rpc_connect. Like every socket it is never
// deleted directly: it is closed, and the socket world destroys it afterwards.
//
// Guarantees beyond the plain flow:
// - The holder hears about a close once, and only while it still holds this connection; a later
//   close path of the same socket (or of a connection the holder has already let go) shows no
//   second disconnected screen and never touches a newer connection. Status reports, and the
//   receive handlers of an authenticated channel, likewise come only while it is held.
// - A command line too long for the send buffer is cut so that its line feed is still sent.
//
// GUI thread only.
#pragma once

#include "net/rpc/rpc_socket.h"

class tolm;
class vesk_game_receiver;
struct socket_helper;

// Consecutive failed keepalives that close the connection.
constexpr int KEEPALIVE_FAILURES_TO_CLOSE = 3;
// Room for one command line, its line feed included.
constexpr int COMMAND_LINE_CAPACITY = 5999;
// The most one packet of command lines carries, its line feed included: a byte short of the
// buffer, whose end of life reports a text that fills it as an overflow. A packet of whole lines
// is never reported as cut.
constexpr int COMMAND_PACKET_CAPACITY = COMMAND_LINE_CAPACITY - 1;

class rpc_socket : public vesk_server_rpc_socket {
 public:
  // A client-mode RPC socket presenting key (may be null; it stays owned by get_client_key).
  // Started afterwards by the caller with start_connection.
  rpc_socket(vesk_game_receiver *main_window, socket_helper *holder, tolm *key);
  ~rpc_socket() override;

  // Sends one command line with a line feed. A line longer than COMMAND_LINE_CAPACITY - 1
  // characters is cut to that length before its line feed. Null does nothing.
  void send_command(const char *text);
  // Sends the bytes exactly as given (NULs included); null or length <= 0 sends nothing.
  void write_raw_data(const char *bytes, int length);

  vesk_game_receiver *get_main_window() const { return main_window_; }
  // The holder is going away: nothing more is reported to it.
  void forget_holder() { holder_ = nullptr; }
  int get_lag_warning_count() const { return lag_warning_count_; }
  // 1 once a close of this connection has run (and been reported to its holder).
  int is_closing() const { return close_reported_; }
  // 1 once the channel is authenticated and its holder has been told (status 4).
  int is_authenticated() const { return authenticated_; }

  void do_delayed_close(const char *reason) override;
  void do_transport_failed_close(const char *reason) override;
  void start_connection_success() override;
  void start_connection_failed(const char *reason) override;
  void keepalive_result(int failed, int own_rtt, int own_smoothed_rtt, int peer_rtt,
                        int peer_smoothed_rtt) override;

 private:
  friend void rpc_channel_connected_callback(vesk_server_rpc_socket *socket,
                                             const char *server_key_name, const char *fail_text);
  void report_close();
  // 1 while the holder still holds this connection.
  int held() const;

  vesk_game_receiver *main_window_;
  socket_helper *holder_;
  int lag_warning_count_ = 0;
  const char *close_reason_ = nullptr;
  int close_reported_ = 0;
  int authenticated_ = 0;
};

// The channel's status callback: once per connection, when the RSA handshake has finished
// (fail_text null) or failed.
void rpc_channel_connected_callback(vesk_server_rpc_socket *socket, const char *server_key_name,
                                    const char *fail_text);

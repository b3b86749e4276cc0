#include "client_interface/game_receiver.h"

#include "client_interface/rpc_socket.h"
#include "net/main_loop_lock.h"

vesk_game_receiver::vesk_game_receiver() {
  socket_helper_init(&holder_, this);
  parser_.init(this);
}

vesk_game_receiver::~vesk_game_receiver() {
  // A connection that outlives its receiver (the socket world destroys it later) must neither
  // report to the holder nor read anything more for handlers bound to this receiver.
  std::lock_guard<std::recursive_mutex> hold(server_main_lock());
  rpc_socket *socket = holder_.socket;
  holder_.socket = nullptr;
  if (!socket) return;
  socket->forget_holder();
  socket->close_delayed(nullptr);
}

void vesk_game_receiver::process_rx_text_command(const char *bytes, int length) {
  parser_.process_tagged_rx_text(bytes, length);
}

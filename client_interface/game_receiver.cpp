#include "client_interface/game_receiver.h"

vesk_game_receiver::vesk_game_receiver() {
  socket_helper_init(&holder_, this);
  parser_.init(this);
}

vesk_game_receiver::~vesk_game_receiver() = default;

void vesk_game_receiver::process_rx_text_command(const char *bytes, int length) {
  parser_.process_tagged_rx_text(bytes, length);
}

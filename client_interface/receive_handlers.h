// The typed receive handlers of the game's 14 services: each checks that a packet's payload is
// its message type, parses it and hands it to one hook of its receiver (the main window).
//
// The generic template of the channel does the type check (the payload type name compared as a
// case-insensitive first word), the parse and the deletion; a type mismatch or a parse failure
// is logged there (perr, module 204) and the packet dropped without reaching the receiver.
// Packets on services without a handler are warned about and dropped by the channel interface.
//
// A handler belongs to the channel interface once registered and lives as long as it; it holds
// no state between packets. The receiver must outlive the interface. GUI thread only.
#pragma once

#include "net/rpc/channel_interface.h"

class vesk_game_receiver;

// The client's layer over the channel's handler template: the receiver that gets the messages.
template <class T>
class wendle_rpc_receive_handler : public vesk_rpc_channel_packet_handler<T> {
 public:
  explicit wendle_rpc_receive_handler(const char *service_name)
      : vesk_rpc_channel_packet_handler<T>(service_name) {}
  void set_owner(vesk_game_receiver *receiver) { owner_ = receiver; }
  vesk_game_receiver *owner() const { return owner_; }

 private:
  vesk_game_receiver *owner_ = nullptr;
};

// The services, in the order in which a connection registers them.
constexpr int GAME_SERVICE_COUNT = 14;
extern const char *const game_service_names[GAME_SERVICE_COUNT];

// Creates the 14 handlers in service order, each with its expected type name set and owned by
// receiver. The caller registers them and deletes any whose registration is refused.
void wendle_create_receive_handlers(vesk_game_receiver *receiver,
                                    vesk_rpc_channel_packet_handler_base *out[GAME_SERVICE_COUNT]);

// Creates the 14 handlers and registers them on ci. Gives the number registered (14 unless a
// service of that name was already registered; refused handlers are deleted).
int wendle_register_receive_handlers(vesk_rpc_channel_interface *ci,
                                     vesk_game_receiver *receiver);

/*
 * Turns the parsed packets of the game's services into calls on the hooks of a vesk_game_receiver.
 * A table of service names and a list of handler classes run in parallel: the factory walks both
 * with one index and gives each handler its name and its receiver, and the registration function
 * then offers the handlers to a channel interface. After that the channel drives everything,
 * calling do_packet_handler with the typed message, which the handler passes to its owner. Two
 * handlers take the message apart into plain arguments; the others hand it over whole.
 */
#include "client_interface/receive_handlers.h"

#include "client_interface/ambo_rpc_base.pb.h"
#include "client_interface/ambo_rpc_socket_generic.pb.h"
#include "client_interface/game_receiver.h"
#include "client_interface/vesk_soundpack_rpc.pb.h"
#include "client_interface/wendle_rpc_messages.pb.h"
#include "foundation/library_notify.h"

// A name's position ties it to its handler class: entry 4, "hint", goes to the fifth handler made
// in wendle_create_receive_handlers. A list longer than GAME_SERVICE_COUNT does not compile, but a
// shorter one does and leaves null names at its end, so the count, this list and the creation list
// must change together.
const char *const game_service_names[GAME_SERVICE_COUNT] = {
    "text_block", "kvp",   "skystate", "popup_window_create", "hint",        "fkey",
    "hpbar",      "xp2l",  "enemyhp",  "iconbar",             "sound",       "music",
    "channelsend", "room_terrain_metadata",
};

namespace {

typedef vesk_proto_framer_frameinfo header_t;

class wendle_rpc_receive_text_command
    : public wendle_rpc_receive_handler<vesk_client_rpc::text_block> {
 public:
  using wendle_rpc_receive_handler::wendle_rpc_receive_handler;
  // The pointer leads into msg's own string, so it is good only while msg lives. The length comes
  // from the string's size, so a NUL inside the text does not end it.
  void do_packet_handler(vesk_rpc_channel_interface *, const header_t *,
                         vesk_client_rpc::text_block *msg) override {
    // Raw bytes, telnet commands included; not NUL-terminated for the receiver's purposes.
    owner()->process_rx_text_command(msg->text().data(), static_cast<int>(msg->text().size()));
  }
};

// Unlike the other handlers, this one can drop a message that parsed correctly: an event without a
// key never reaches the receiver.
class wendle_rpc_receive_kv_pair
    : public wendle_rpc_receive_handler<vesk_client_rpc::generic_kv_event> {
 public:
  using wendle_rpc_receive_handler::wendle_rpc_receive_handler;
  void do_packet_handler(vesk_rpc_channel_interface *, const header_t *,
                         vesk_client_rpc::generic_kv_event *msg) override {
    // The drop does not depend on debug_level; only the log line does.
    if (msg->key().empty()) {
      if (debug_level > 0)
        debug_printf("wendle_rpc_receive_kv_pair::do_packet_handler() - got null key?  Ignoring.\n");
      return;
    }
    // A missing value is told apart from a given one: "dirs" without a value carries its exit
    // mask in ivalue.
    owner()->process_rx_kv_pair(msg->key().c_str(),
                                msg->kvalue().empty() ? nullptr : msg->kvalue().c_str(),
                                msg->ivalue());
  }
};

// The leaves that pass their message on unchanged differ only in type and receiver hook.
#define WENDLE_PASS_THROUGH_HANDLER(leaf, type, hook)                                   \
  class leaf : public wendle_rpc_receive_handler<type> {                              \
   public:                                                                            \
    using wendle_rpc_receive_handler::wendle_rpc_receive_handler;                     \
    void do_packet_handler(vesk_rpc_channel_interface *, const header_t *,            \
                           type *msg) override {                                      \
      owner()->hook(*msg);                                                            \
    }                                                                                 \
  };

// Each use defines one class whose do_packet_handler calls the named hook on its owner, here
// process_rx_skystate(*msg). The compiler checks that the hook accepts the message type, but the
// service name is not part of the class and is bound later, by position.
WENDLE_PASS_THROUGH_HANDLER(wendle_rpc_receive_skystate, wendle_rpc::sky_and_time,
                            process_rx_skystate)
WENDLE_PASS_THROUGH_HANDLER(wendle_rpc_receive_popup_window_create, wendle_rpc::popup_window,
                            process_rx_popup_window_create)
WENDLE_PASS_THROUGH_HANDLER(wendle_rpc_receive_hint_button_data, wendle_rpc::button_configuration,
                            process_rx_hint_button_data)
WENDLE_PASS_THROUGH_HANDLER(wendle_rpc_receive_fkey_data, wendle_rpc::button_configuration,
                            process_rx_fkey_data)
WENDLE_PASS_THROUGH_HANDLER(wendle_rpc_receive_hpbar_data, wendle_rpc::hpbar_data,
                            process_rx_hpbar_data)
WENDLE_PASS_THROUGH_HANDLER(wendle_rpc_receive_xp2l_data, wendle_rpc::exp_to_level,
                            process_rx_xp2l)
WENDLE_PASS_THROUGH_HANDLER(wendle_rpc_receive_enemy_hp_data, wendle_rpc::enemy_hp_data,
                            process_rx_enemy_hp_data)
WENDLE_PASS_THROUGH_HANDLER(wendle_rpc_receive_icon_bar_data, wendle_rpc::icon_bar_data,
                            process_rx_icon_bar_data)
WENDLE_PASS_THROUGH_HANDLER(wendle_rpc_receive_audio_playout_data,
                            vesk_client_rpc::audio_playout_data, process_rx_audio_playout_data)
WENDLE_PASS_THROUGH_HANDLER(wendle_rpc_receive_music_playout_data,
                            vesk_soundpack_rpc::music_playout_data, process_rx_music_playout_data)
WENDLE_PASS_THROUGH_HANDLER(wendle_rpc_receive_channel_send_data,
                            vesk_client_rpc::channel_send_data, process_rx_channel_send_data)
WENDLE_PASS_THROUGH_HANDLER(wendle_rpc_receive_room_terrain_metadata,
                            wendle_rpc::room_terrain_metadata, process_rx_room_terrain_metadata)

#undef WENDLE_PASS_THROUGH_HANDLER

template <class leaf>
vesk_rpc_channel_packet_handler_base *make_handler(const char *service,
                                                   vesk_game_receiver *receiver) {
  // The inherited constructor takes only the service name, so the receiver is set in a second
  // step. It must be set before a packet arrives, because the handlers call through owner()
  // without a null check. Ownership of the new object passes to the caller with the pointer.
  leaf *handler = new leaf(service);
  handler->set_owner(receiver);
  return handler;
}

}  // namespace

void wendle_create_receive_handlers(vesk_game_receiver *receiver,
                                    vesk_rpc_channel_packet_handler_base *out[GAME_SERVICE_COUNT]) {
  const char *const *name = game_service_names;
  int i = 0;
  // The comma operator finishes the assignment before i++ runs, so name[i] and out[i] use the same
  // index within a row, and the next row uses the next one. A row added or moved here shifts the
  // names of the rows after it.
  out[i] = make_handler<wendle_rpc_receive_text_command>(name[i], receiver), i++;
  out[i] = make_handler<wendle_rpc_receive_kv_pair>(name[i], receiver), i++;
  out[i] = make_handler<wendle_rpc_receive_skystate>(name[i], receiver), i++;
  out[i] = make_handler<wendle_rpc_receive_popup_window_create>(name[i], receiver), i++;
  // This row and the next use the same message type, so swapping them would still compile and
  // would send each service's buttons to the other's hook.
  out[i] = make_handler<wendle_rpc_receive_hint_button_data>(name[i], receiver), i++;
  out[i] = make_handler<wendle_rpc_receive_fkey_data>(name[i], receiver), i++;
  out[i] = make_handler<wendle_rpc_receive_hpbar_data>(name[i], receiver), i++;
  out[i] = make_handler<wendle_rpc_receive_xp2l_data>(name[i], receiver), i++;
  out[i] = make_handler<wendle_rpc_receive_enemy_hp_data>(name[i], receiver), i++;
  out[i] = make_handler<wendle_rpc_receive_icon_bar_data>(name[i], receiver), i++;
  out[i] = make_handler<wendle_rpc_receive_audio_playout_data>(name[i], receiver), i++;
  out[i] = make_handler<wendle_rpc_receive_music_playout_data>(name[i], receiver), i++;
  out[i] = make_handler<wendle_rpc_receive_channel_send_data>(name[i], receiver), i++;
  out[i] = make_handler<wendle_rpc_receive_room_terrain_metadata>(name[i], receiver), i++;
}

int wendle_register_receive_handlers(vesk_rpc_channel_interface *ci,
                                     vesk_game_receiver *receiver) {
  vesk_rpc_channel_packet_handler_base *handlers[GAME_SERVICE_COUNT];
  wendle_create_receive_handlers(receiver, handlers);
  int registered = 0;
  // A handler that is accepted belongs to ci from here on and must not be deleted here; one that
  // is refused still belongs to this function. A refusal does not stop the loop, so the remaining
  // services are still offered.
  for (auto *handler : handlers) {
    if (ci->register_packet_handler(handler))
      registered++;
    else
      delete handler;
  }
  // With one service refused out of 14 this gives 13; it does not tell which one.
  return registered;
}

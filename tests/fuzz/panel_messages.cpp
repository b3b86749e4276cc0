// The server's group lines and its button and popup-window messages, as the panels read them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "client_interface/wendle_rpc_messages.pb.h"
#include "panels/group_member.h"
#include "panels/panel_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const std::string rest(reinterpret_cast<const char *>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      group_member_list members;
      // Going through c_str() ends the group text at its first NUL, while the message cases below
      // parse all of rest, NULs included.
      parse_group_text(rest.c_str(), members);
      // Reading each name makes the sanitizers touch every member the parser stored.
      for (const auto &m : members) (void)m->name.length();
      group_list_height(members, 24, 13);
      // The input's size doubles as the position asked for, so it varies between inputs; the
      // result is ignored.
      group_member_at(members, static_cast<int>(size), 24, 13);
      break;
    }
    case 1: {
      wendle_rpc::button_configuration message;
      if (!message.ParseFromString(rest)) break;
      hint_button_plan hint = plan_hint_button(message);
      fkey_button_plan fkey = plan_fkey_button(message);
      // Strictly less than the limit: a command of BUTTON_COMMAND_SIZE characters would leave no
      // room for a closing NUL.
      if (hint.command.size() >= BUTTON_COMMAND_SIZE || fkey.action.size() >= BUTTON_COMMAND_SIZE)
        __builtin_trap();
      break;
    }
    default: {
      wendle_rpc::popup_window message;
      if (!message.ParseFromString(rest)) break;
      popup_window_plan plan = plan_popup_window(message);
      // A plan that is not ok may hold anything; an accepted one needs a name and at least one
      // column and row.
      if (plan.ok && (plan.columns < 1 || plan.rows < 1 || plan.name.empty())) __builtin_trap();
      break;
    }
  }
  return 0;
}

/*
 * Translates protobuf messages into plain plan structs that the panels carry out. Each planner
 * checks what makes its message usable, returns early with the plan's default IGNORE or ok = 0
 * when that fails, and otherwise fills in the texts. cut_to_buffer prepares texts that keep the
 * server's bytes, drawn_text those that are drawn.
 */
#include "panels/panel_messages.h"

#include "client_interface/wendle_rpc_messages.pb.h"
#include "foundation/utf8_to_ascii.h"
#include "foundation/words.h"

// Counts bytes: a size of 400 keeps at most 399. The size must be at least 1, because size - 1
// becomes the new length.
std::string cut_to_buffer(const std::string &text, int size) {
  // The buttons keep C texts: an embedded NUL ends the text as it would there.
  std::string result = text.substr(0, text.find('\0'));
  if (static_cast<int>(result.size()) > size - 1) result.resize(size - 1);
  return result;
}

std::string drawn_text(const std::string &text, int size) {
  return utf8_to_ascii_string(text.c_str(), size > 0 ? size_t(size - 1) : 0);
}

hint_button_plan plan_hint_button(const wendle_rpc::button_configuration &message) {
  hint_button_plan plan;
  plan.number = message.button_number();
  // The plan still says IGNORE here; the number is kept so that the caller can log it.
  if (plan.number < 1 || plan.number > HINT_BUTTON_COUNT) return plan;
  const std::string display = cut_to_buffer(message.display_string(), BUTTON_COMMAND_SIZE);
  const std::string action = cut_to_buffer(message.action_string(), BUTTON_COMMAND_SIZE);
  if (display.empty() && action.empty()) {
    plan.what = hint_button_plan::CLEAR;
    return plan;
  }
  plan.what = hint_button_plan::SET;
  // Read from the message's full text and not from display, so that the limit applies to the
  // converted text and not to the UTF-8 bytes.
  plan.label = drawn_text(message.display_string(), BUTTON_LABEL_SIZE);
  // With display "north" and no action the button sends "north"; with an action alone it is SET
  // with an empty label.
  plan.command = action.empty() ? display : action;
  plan.tooltip = cut_to_buffer(message.tt_string(), 6000);
  return plan;
}

fkey_button_plan plan_fkey_button(const wendle_rpc::button_configuration &message) {
  fkey_button_plan plan;
  plan.number = message.button_number();
  if (plan.number < 1 || plan.number > FKEY_BUTTON_COUNT) return plan;
  const std::string action = cut_to_buffer(message.action_string(), BUTTON_COMMAND_SIZE);
  // Unlike for a hint button, only the action decides; the display text plays no part.
  plan.what = action.empty() ? fkey_button_plan::CLEAR : fkey_button_plan::SET;
  plan.action = drawn_text(message.action_string(), BUTTON_COMMAND_SIZE);
  return plan;
}

popup_window_plan plan_popup_window(const wendle_rpc::popup_window &message) {
  popup_window_plan plan;
  plan.name = cut_to_buffer(message.name(), 6000);
  plan.label = drawn_text(plan.name, BUTTON_LABEL_SIZE);
  plan.title = cut_to_buffer(message.display_name(), 6000);
  // The name is tested before the title, so a request lacking both reports the name. The errors
  // are string literals and stay valid however long the plan is kept.
  if (plan.name.empty()) {
    plan.error = "Error in vesk_popup_manager::create_window(), no name.\n";
    return plan;
  }
  if (plan.title.empty()) {
    plan.error = "Error in vesk_popup_manager::create_window(), no title.\n";
    return plan;
  }
  plan.columns = message.columns() < 1 ? 80 : message.columns();
  plan.rows = message.rows() < 1 ? 24 : message.rows();
  plan.command = cut_to_buffer(message.command(), POPUP_COMMAND_SIZE);
  const std::string options = cut_to_buffer(message.options(), 6000);
  const char *word = options.c_str();
  while (vesk_is_word_separator(*word)) word++;
  // Walks the options word by word; word points into options, which must outlive the loop. Unknown
  // words are passed over, and the order of the words does not matter.
  for (; word && *word; word = next_arg(word)) {
    if (same_word(word, "noscroll")) plan.noscroll = 1;
    if (same_word(word, "nowrap")) plan.nowrap = 1;
    if (same_word(word, "menuonly")) plan.menuonly = 1;
  }
  plan.ok = 1;
  return plan;
}

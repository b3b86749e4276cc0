/*
 * Converts between "name=value" text and protobuf wire bytes, driven by a table that gives the
 * number and kind of each field. A caller goes from a service name to a type name, from that to
 * its table entry, and hands the entry to the encoder or decoder. Encoding resolves and sorts the
 * fields, then writes a key and a value for each; decoding walks the keys and looks their numbers
 * up again. The escape pair keeps arbitrary bytes printable on one line. The two static tables,
 * built on first use and never changed, are the only shared state.
 */
#include "wire_fields.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace {

// Built once and const, so the pointers wire_message_by_type hands out stay valid until the
// process exits. The field numbers go onto the wire as they stand here, gaps included, as with
// "filename" at 10.
const std::vector<wire_message> &messages() {
  static const std::vector<wire_message> all = {
      {"vesk_client_rpc.text_block", {{"text", 1, WIRE_BYTES}, {"extra_info", 2, WIRE_STRING}}},
      {"vesk_client_rpc.generic_kv_event",
       {{"key", 1, WIRE_STRING}, {"kvalue", 2, WIRE_STRING}, {"ivalue", 3, WIRE_INT32}}},
      {"vesk_client_rpc.audio_playout_data", {{"short_clip_filename", 1, WIRE_STRING}}},
      {"vesk_client_rpc.channel_send_data",
       {{"channel_name", 1, WIRE_STRING}, {"sent_message", 2, WIRE_STRING}}},
      {"vesk_client_rpc.version_info",
       {{"client_version", 1, WIRE_STRING},
        {"client_uuid", 2, WIRE_STRING},
        {"client_protocol", 3, WIRE_STRING}}},
      {"wendle_rpc.sky_and_time",
       {{"outdoors", 1, WIRE_INT32},
        {"sky_visible", 2, WIRE_INT32},
        {"overcast", 3, WIRE_INT32},
        {"aux_4", 4, WIRE_INT32},
        {"minute_of_day", 5, WIRE_INT32},
        {"printed_time_of_day_string", 6, WIRE_STRING}}},
      {"wendle_rpc.popup_window",
       {{"name", 1, WIRE_STRING},
        {"display_name", 2, WIRE_STRING},
        {"columns", 3, WIRE_INT32},
        {"rows", 4, WIRE_INT32},
        {"command", 5, WIRE_STRING},
        {"options", 6, WIRE_STRING}}},
      {"wendle_rpc.hpbar_data",
       {{"hp", 1, WIRE_INT32},
        {"max_hp", 2, WIRE_INT32},
        {"mana", 3, WIRE_INT32},
        {"max_mana", 4, WIRE_INT32},
        {"move", 5, WIRE_INT32},
        {"max_move", 6, WIRE_INT32}}},
      {"wendle_rpc.enemy_hp_data", {{"enemy_name", 1, WIRE_STRING}, {"enemy_hp_percent", 2, WIRE_INT32}}},
      {"wendle_rpc.icon_bar_data",
       {{"icon_not_wielding", 1, WIRE_INT32},
        {"icon_asleep", 2, WIRE_INT32},
        {"icon_burning_hands", 3, WIRE_INT32},
        {"icon_shocking_grasp", 4, WIRE_INT32},
        {"icon_sickening_touch", 5, WIRE_INT32},
        {"icon_6", 6, WIRE_INT32}}},
      {"wendle_rpc.exp_to_level", {{"exp_permille", 1, WIRE_UINT32S}}},
      {"wendle_rpc.button_configuration",
       {{"button_number", 1, WIRE_INT32},
        {"display_string", 2, WIRE_STRING},
        {"action_string", 3, WIRE_STRING},
        {"tt_string", 4, WIRE_STRING}}},
      {"wendle_rpc.room_terrain_metadata",
       {{"base_color", 1, WIRE_UINT32S},
        {"aux_color", 2, WIRE_UINT32S},
        {"dark_color", 3, WIRE_UINT32S},
        {"light_color", 4, WIRE_UINT32S}}},
      {"vesk_soundpack_rpc.music_playout_data",
       {{"channel_name", 1, WIRE_STRING},
        {"op", 2, WIRE_INT32},
        {"fadein", 3, WIRE_INT32},
        {"fadeout", 4, WIRE_INT32},
        {"loop", 5, WIRE_INT32},
        {"filename", 10, WIRE_STRING}}},
      {"vesk_server_rpc.keepalive_info", {{"latency_ms", 1, WIRE_INT32}}},
  };
  return all;
}

// Writes seven bits per byte, lowest group first, with the top bit set on every byte but the last.
// 300 becomes AC 02: 300 & 0x7F is 2C, marked to AC, and 300 >> 7 is 2.
void put_varint(std::string &out, uint64_t v) {
  while (v >= 0x80) {
    out += static_cast<char>((v & 0x7F) | 0x80);
    v >>= 7;
  }
  out += static_cast<char>(v);
}

// Reads one varint and moves at past the bytes it used, even on failure. Returns 0 when the input
// ends first or when a tenth byte still has its continuation bit set; v then holds a partial
// value.
int get_varint(const std::string &in, size_t &at, uint64_t &v) {
  v = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    if (at >= in.size()) return 0;
    uint8_t b = static_cast<uint8_t>(in[at++]);
    v |= static_cast<uint64_t>(b & 0x7F) << shift;
    if (!(b & 0x80)) return 1;
  }
  return 0;
}

int parse_number(const std::string &text, long long &value) {
  if (text.empty()) return 0;
  char *end = nullptr;
  // Base 0 accepts decimal, 0x hex and leading-zero octal: "0x10" is 16, "010" is 8. The caller
  // narrows the result to 32 bits.
  value = strtoll(text.c_str(), &end, 0);
  // Trailing characters make the text invalid, so "12a" is refused.
  return *end == 0;
}

}  // namespace

const wire_message *wire_message_by_type(const std::string &type_name) {
  for (const auto &m : messages())
    if (type_name == m.type_name) return &m;
  return nullptr;
}

// Two services may share a type, as "hint" and "fkey" do. Each type name must be spelled exactly
// as in messages(), or the lookup that follows finds nothing.
const char *wire_type_for_service(const std::string &service) {
  static const std::map<std::string, const char *> table = {
      {"text_block", "vesk_client_rpc.text_block"},
      {"kvp", "vesk_client_rpc.generic_kv_event"},
      {"skystate", "wendle_rpc.sky_and_time"},
      {"popup_window_create", "wendle_rpc.popup_window"},
      {"hint", "wendle_rpc.button_configuration"},
      {"fkey", "wendle_rpc.button_configuration"},
      {"hpbar", "wendle_rpc.hpbar_data"},
      {"xp2l", "wendle_rpc.exp_to_level"},
      {"enemyhp", "wendle_rpc.enemy_hp_data"},
      {"iconbar", "wendle_rpc.icon_bar_data"},
      {"sound", "vesk_client_rpc.audio_playout_data"},
      {"music", "vesk_soundpack_rpc.music_playout_data"},
      {"channelsend", "vesk_client_rpc.channel_send_data"},
      {"room_terrain_metadata", "wendle_rpc.room_terrain_metadata"},
      {"versioninfo", "vesk_client_rpc.version_info"},
  };
  auto it = table.find(service);
  return it == table.end() ? nullptr : it->second;
}

// All names are resolved before a byte is written, so an unknown field leaves payload empty. A bad
// value found later leaves the fields already encoded in it, so payload counts only when 1 is
// returned.
int wire_encode(const wire_message &message,
                const std::vector<std::pair<std::string, std::string>> &values,
                std::string &payload, std::string &error) {
  payload.clear();
  std::vector<std::pair<const wire_field *, std::string>> chosen;
  for (const auto &v : values) {
    const wire_field *field = nullptr;
    for (const auto &f : message.fields)
      if (v.first == f.name) field = &f;
    if (!field) {
      error = "no field '" + v.first + "' in " + message.type_name;
      return 0;
    }
    chosen.push_back({field, v.second});
  }
  // The stable sort keeps a field given twice in the caller's order, and both copies are written.
  std::stable_sort(chosen.begin(), chosen.end(),
                   [](const auto &a, const auto &b) { return a.first->number < b.first->number; });
  for (const auto &c : chosen) {
    const wire_field &f = *c.first;
    if (f.kind == WIRE_INT32) {
      long long value;
      if (!parse_number(c.second, value)) {
        error = "bad number '" + c.second + "' for " + f.name;
        return 0;
      }
      // Sign-extended like every int32 on the wire.
      put_varint(payload, static_cast<uint64_t>(f.number) << 3);
      // A negative number takes ten bytes: -1 is nine FF and then 01.
      put_varint(payload, static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(value))));
    } else if (f.kind == WIRE_UINT32S) {
      std::string block;
      size_t start = 0;
      // The <= lets a trailing comma yield one more, empty item, which parse_number refuses. An
      // empty value skips the loop and is written as a block of length zero.
      while (start <= c.second.size() && !c.second.empty()) {
        size_t comma = c.second.find(',', start);
        std::string item = c.second.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        long long value;
        if (!parse_number(item, value)) {
          error = "bad number '" + item + "' for " + f.name;
          return 0;
        }
        put_varint(block, static_cast<uint32_t>(value));
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
      // Wire type 2, then the byte length, then the varints. "1,300" for field 1 gives 0A 03 01 AC
      // 02.
      put_varint(payload, (static_cast<uint64_t>(f.number) << 3) | 2);
      put_varint(payload, block.size());
      payload += block;
    } else {
      // Strings and bytes share this branch, so escapes work in both.
      std::string bytes;
      if (!wire_unescape(c.second, bytes)) {
        error = "bad escape in '" + c.second + "'";
        return 0;
      }
      put_varint(payload, (static_cast<uint64_t>(f.number) << 3) | 2);
      put_varint(payload, bytes.size());
      payload += bytes;
    }
  }
  return 1;
}

// A null message is allowed: every field is then shown by its number.
int wire_decode(const wire_message *message, const std::string &payload, std::string &text) {
  text.clear();
  size_t at = 0;
  auto add = [&text](const std::string &item) {
    if (!text.empty()) text += ' ';
    text += item;
  };
  while (at < payload.size()) {
    uint64_t key;
    if (!get_varint(payload, at, key)) break;
    // The low three bits are the wire type, the rest the field number: key 0x12 is field 2, type
    // 2.
    int number = static_cast<int>(key >> 3);
    int type = static_cast<int>(key & 7);
    const wire_field *field = nullptr;
    if (message)
      for (const auto &f : message->fields)
        if (f.number == number) field = &f;
    std::string name = field ? field->name : "#" + std::to_string(number);
    if (type == 0) {
      uint64_t v;
      if (!get_varint(payload, at, v)) break;
      // The cast undoes the sign extension, so ten-byte -1 prints as -1 and not as
      // 18446744073709551615.
      if (field && field->kind == WIRE_INT32)
        add(name + "=" + std::to_string(static_cast<int32_t>(v)));
      else
        add(name + "=" + std::to_string(v));
    } else if (type == 2) {
      uint64_t n;
      // Compared by subtraction because n comes from the payload and at + n could wrap around.
      if (!get_varint(payload, at, n) || n > payload.size() - at) break;
      std::string bytes = payload.substr(at, n);
      at += n;
      if (field && field->kind == WIRE_UINT32S) {
        std::string list;
        size_t k = 0;
        uint64_t v;
        while (k < bytes.size() && get_varint(bytes, k, v))
          list += (list.empty() ? "" : ",") + std::to_string(v);
        add(name + "=" + list);
      } else {
        add(name + "=\"" + wire_escape(bytes) + "\"");
      }
    } else if (type == 5 && at + 4 <= payload.size()) {
      // Fixed-width values are stepped over so that the fields after them can still be read.
      at += 4;
      add(name + "=<fixed32>");
    } else if (type == 1 && at + 8 <= payload.size()) {
      at += 8;
      add(name + "=<fixed64>");
    } else {
      // The other wire types carry no length to skip by, so decoding cannot go on.
      break;
    }
  }
  if (at < payload.size()) {
    add("<bad wire data>");
    return 0;
  }
  return 1;
}

std::string wire_escape(const std::string &bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  // Unsigned, so that bytes above 127 pass the range test and index digits correctly.
  for (unsigned char c : bytes) {
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      default:
        if (c < 32 || c > 126) {
          // Always two digits, which is what wire_unescape reads back, so a digit following in the
          // text is not taken into the escape.
          out += "\\x";
          out += digits[c >> 4];
          out += digits[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

// On failure, bytes keeps what was converted before the broken escape.
int wire_unescape(const std::string &text, std::string &bytes) {
  bytes.clear();
  for (size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    if (c != '\\') {
      bytes += c;
      continue;
    }
    if (++i >= text.size()) return 0;
    switch (text[i]) {
      case 'n': bytes += '\n'; break;
      case 'r': bytes += '\r'; break;
      case 't': bytes += '\t'; break;
      case 'e': bytes += '\x1b'; break;
      // A NUL only, not the start of an octal escape: \012 gives NUL, '1', '2'.
      case '0': bytes += '\0'; break;
      case '\\': bytes += '\\'; break;
      case '"': bytes += '"'; break;
      case 'x': {
        if (i + 2 >= text.size()) return 0;
        std::string digits = text.substr(i + 1, 2);
        char *end = nullptr;
        long v = strtol(digits.c_str(), &end, 16);
        if (digits.size() != 2 || *end) return 0;
        bytes += static_cast<char>(v);
        // Leaves i on the second digit; the loop's own step moves past it.
        i += 2;
        break;
      }
      default:
        return 0;
    }
  }
  return 1;
}

#include "net/keys/key_envelope.h"

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/base64.h"
#include "foundation/string_buffer.h"
#include "foundation/trivial_crypt.h"
#include "net/keys/tolm.h"

namespace {
// 'A' is the one character of the alphabet whose value is 0, as that of any other character.
bool in_alphabet(char c) { return c == 'A' || base64_char_value(c) != 0; }

// Base64 as an envelope is written: the alphabet, then at most two '='. The decoder itself takes
// any byte (as 0), which would make random bytes look like a damaged envelope. A length of 1
// modulo 4 leaves bits of no byte; padding, where there is any, fills the last group.
bool is_base64_text(const std::string &text) {
  size_t digits = 0;
  while (digits < text.size() && in_alphabet(text[digits])) digits++;
  const size_t padding = text.size() - digits;
  if (digits == 0 || padding > 2 || digits % 4 == 1) return false;
  for (size_t i = digits; i < text.size(); i++)
    if (text[i] != '=') return false;
  return padding == 0 || (digits + padding) % 4 == 0;
}

template <typename Out>
int refuse(vesk_string_buffer &reason, const std::string &why, Out &out) {
  out.clear();
  reason.set(why.c_str());
  return 0;
}
}  // namespace

std::string vesk_key_file_first_line(const std::string &file_text) {
  std::string line = file_text.substr(0, file_text.find_first_of("\r\n"));
  const size_t end = line.find_last_not_of(" \t");
  line.resize(end == std::string::npos ? 0 : end + 1);
  return line;
}

int vesk_key_decode_envelope_file(const std::string &file_text,
                                  std::vector<unsigned char> &envelope, vesk_string_buffer &reason) {
  if (file_text.empty()) return refuse(reason, "the key file is empty", envelope);
  const std::string text = vesk_key_file_first_line(file_text);
  if (text.empty()) return refuse(reason, "not an envelope: its first line is blank", envelope);
  if (!is_base64_text(text)) return refuse(reason, "not an envelope: not base64 text", envelope);
  const int size = base64_decoded_length(text.c_str());
  // The smallest envelope of a key text holds at least its NUL.
  const int smallest = VESK_UK1_OVERHEAD + 1;
  if (size < smallest)
    return refuse(reason,
                  "not an envelope: " + std::to_string(size) + " bytes, and an envelope holds at least " +
                      std::to_string(smallest),
                  envelope);
  const int largest = VESK_UK1_OVERHEAD + TOLM_MAX_TEXT_FIELD;
  if (size > largest)
    return refuse(reason,
                  "not a key's envelope: " + std::to_string(size) + " bytes, and one holds at most " +
                      std::to_string(largest),
                  envelope);
  envelope.assign(size_t(size), 0);
  base64_decode(envelope.data(), size, text.c_str());
  return 1;
}

int vesk_key_open_envelope_text(const std::string &file_text, const char *pass_phrase,
                                std::string &out, vesk_string_buffer &reason) {
  std::vector<unsigned char> envelope;
  if (!vesk_key_decode_envelope_file(file_text, envelope, reason)) {
    out.clear();
    return 0;
  }
  const int size = int(envelope.size());
  std::vector<unsigned char> payload(size_t(size - VESK_UK1_OVERHEAD), 0);
  const int opened =
      vesk_uk1_decrypt(envelope.data(), size, pass_phrase, payload.data(), int(payload.size()));
  if (opened <= 0)
    return refuse(reason,
                  "the envelope's check failed: the pass phrase is wrong or the envelope is "
                  "damaged, which the check cannot tell apart",
                  out);
  out.assign(reinterpret_cast<const char *>(payload.data()), size_t(opened));
  // The opened key text is a secret: leave no copy of it behind.
  std::fill(payload.begin(), payload.end(), 0);
  return 1;
}

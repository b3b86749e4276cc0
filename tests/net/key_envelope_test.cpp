// A key file's envelope text, read by the one rule of the key tool and the programs, and opened
// with the reason it does not open.
#include "net/keys/key_envelope.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/string_buffer.h"
#include "foundation/trivial_crypt.h"
#include "net/keys/tolm.h"
#include "tests/support/notify_capture.h"

namespace {

std::string base64_of(const std::string &bytes) {
  vesk_string_buffer out(int(bytes.size()) * 2 + 8);
  out.append_base64(reinterpret_cast<const unsigned char *>(bytes.data()), int(bytes.size()));
  return out.data();
}

// The base64 envelope of text and its NUL, as the key tool writes one.
std::string envelope_of(const std::string &text, const char *pass) {
  vesk_string_buffer out(int(text.size()) * 2 + 200);
  vesk_uk1_encrypt_text_to_base64(out, pass, text.c_str());
  return out.data();
}

// Every key file's first line is read by one rule: a pass file's as an envelope file's.
TEST(KeyEnvelope, FirstLineOfAKeyFile) {
  struct {
    const char *text;
    const char *line;
  } cases[] = {
      {"pass1234", "pass1234"},
      {"pass1234\n", "pass1234"},
      {"pass1234\r\n", "pass1234"},
      {"pass1234 \t \r\n\n", "pass1234"},
      {"pass1234\nsecond line", "pass1234"},
      {"pass1234\rsecond line", "pass1234"},
      {"pass 1234 \n", "pass 1234"},
      {" \tpass1234", " \tpass1234"},
      {" \t\n", ""},
      {"\npass1234", ""},
      {"", ""},
  };
  for (const auto &c : cases) EXPECT_EQ(c.line, vesk_key_file_first_line(c.text)) << c.text;
}

TEST(KeyEnvelope, OpensOrSaysWhyNot) {
  const std::string key_text = "0:name:fprint:AAAA:";
  const std::string good = envelope_of(key_text, "pass1234");
  ASSERT_EQ(good.back(), '=');  // (the damaged copies below rely on padding)
  std::string damaged = good;
  damaged[40] = damaged[40] == 'A' ? 'B' : 'A';
  std::string unpadded = good;
  while (unpadded.back() == '=') unpadded.pop_back();
  // Digits that leave one of 6 bits over: no byte holds it.
  std::string one_over = unpadded;
  while (one_over.size() % 4 != 1) one_over += 'A';
  const std::string random_bytes("\x8f\x01\xfe\x00\x7fQk\x80\xc3(\xff\x10\x02\x9c", 14);
  const std::string not_base64 = "not an envelope: not base64 text";
  const std::string check_failed =
      "the envelope's check failed: the pass phrase is wrong or the envelope is damaged, which "
      "the check cannot tell apart";
  struct {
    const char *what;
    std::string text;
    const char *pass;
    std::string reason;  // empty: opens to the key text and its NUL
  } cases[] = {
      {"right pass phrase", good, "pass1234", ""},
      {"without its padding", unpadded, "pass1234", ""},
      {"wrong pass phrase", good, "pass1235", check_failed},
      {"empty pass phrase", good, "", check_failed},
      {"one character changed", damaged, "pass1234", check_failed},
      {"random bytes", random_bytes, "pass1234", not_base64},
      {"empty", "", "pass1234", "the key file is empty"},
      // What an editor leaves after the text is no part of it.
      {"a line feed after it", good + "\n", "pass1234", ""},
      {"a carriage return and a line feed", good + "\r\n", "pass1234", ""},
      {"a trailing blank", good + " ", "pass1234", ""},
      {"blanks and tabs, then a line feed", good + " \t  \n", "pass1234", ""},
      {"unpadded with trailing blanks", unpadded + "   \n", "pass1234", ""},
      {"blank lines after it", good + "\n\n \n", "pass1234", ""},
      {"a second line", good + "\nanything at all", "pass1234", ""},
      {"only a line feed", "\n", "pass1234", "not an envelope: its first line is blank"},
      {"only blanks", "  \t", "pass1234", "not an envelope: its first line is blank"},
      {"the envelope on the second line", "\n" + good, "pass1234",
       "not an envelope: its first line is blank"},
      {"a blank before it", " " + good, "pass1234", not_base64},
      {"a tab inside", good.substr(0, 20) + "\t" + good.substr(21), "pass1234", not_base64},
      {"a carriage return inside, then text", good.substr(0, 20) + "\r" + good.substr(20), "pass1234",
       "not an envelope: 15 bytes, and an envelope holds at least 33"},
      {"a blank inside", good.substr(0, 20) + " " + good.substr(21), "pass1234", not_base64},
      {"text after the padding", good + "A", "pass1234", not_base64},
      {"three '='", good.substr(0, good.size() - 1) + "==", "pass1234", not_base64},
      {"a digit too many", one_over, "pass1234", not_base64},
      {"too short", base64_of(std::string(32, 'x')), "pass1234",
       "not an envelope: 32 bytes, and an envelope holds at least 33"},
      {"too long", base64_of(std::string(TOLM_MAX_TEXT_FIELD + 33, 'x')), "pass1234",
       "not a key's envelope: 262177 bytes, and one holds at most 262176"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    notify_capture_clear();
    std::string out = "left over";
    vesk_fixed_string reason;
    const int opened = vesk_key_open_envelope_text(c.text, c.pass, out, reason);
    EXPECT_EQ(c.reason, reason.data());
    EXPECT_EQ(c.reason.empty() ? 1 : 0, opened);
    EXPECT_EQ(c.reason.empty() ? key_text + std::string(1, '\0') : std::string(), out);
    EXPECT_TRUE(notify_captured().empty());
    // The envelope itself, as the programs take it to open it with their key objects: refused
    // for the same reason, up to the check, which only opening makes.
    std::vector<unsigned char> envelope(3, 'x');
    vesk_fixed_string decode_reason;
    const int decoded = vesk_key_decode_envelope_file(c.text, envelope, decode_reason);
    const bool before_check = c.reason.empty() || c.reason == check_failed;
    EXPECT_EQ(before_check ? 1 : 0, decoded);
    EXPECT_EQ(before_check ? std::string() : c.reason, decode_reason.data());
    if (decoded) {
      std::vector<unsigned char> payload(envelope.size());
      EXPECT_EQ(opened ? int(key_text.size()) + 1 : 0,
                vesk_uk1_decrypt(envelope.data(), int(envelope.size()), c.pass, payload.data(),
                                 int(payload.size())));
    } else {
      EXPECT_TRUE(envelope.empty());
    }
  }
}

}  // namespace

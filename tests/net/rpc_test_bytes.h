// Small byte helpers shared by the RPC tests.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace rpc_test {
using bytes = std::vector<unsigned char>;

// "0A 1E" style hex, blanks ignored.
inline bytes hex(const char *text) {
  bytes out;
  for (const char *p = text; *p;) {
    if (*p == ' ') {
      p++;
      continue;
    }
    // Two characters make one byte, so "0A 1E" gives 10, then 30. Digits must come in whole pairs,
    // with blanks only between pairs.
    out.push_back(static_cast<unsigned char>(strtoul(std::string(p, 2).c_str(), nullptr, 16)));
    p += 2;
  }
  return out;
}

// The closing zero is left out, because strlen stops before it.
inline bytes text_bytes(const char *text) { return bytes(text, text + strlen(text)); }

inline bytes cat(std::initializer_list<bytes> parts) {
  bytes out;
  for (const auto &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline bytes serialized(const google::protobuf::MessageLite &m) {
  // The range copy keeps zero bytes inside the message.
  std::string s = m.SerializeAsString();
  return bytes(s.begin(), s.end());
}
}  // namespace rpc_test

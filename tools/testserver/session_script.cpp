#include "session_script.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "wire_fields.h"

namespace {

// Splits a line into words at blanks; a double-quoted stretch (escapes kept for later) belongs to
// its word and loses its quotes.
int split_words(const std::string &line, std::vector<std::string> &words) {
  words.clear();
  std::string word;
  bool in_word = false, quoted = false;
  for (size_t i = 0; i < line.size(); i++) {
    char c = line[i];
    if (quoted) {
      if (c == '\\' && i + 1 < line.size()) {
        word += c;
        word += line[++i];
      } else if (c == '"') {
        quoted = false;
      } else {
        word += c;
      }
      continue;
    }
    if (c == ' ' || c == '\t') {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
      continue;
    }
    in_word = true;
    if (c == '"')
      quoted = true;
    else
      word += c;
  }
  if (quoted) return 0;
  if (in_word) words.push_back(word);
  return 1;
}

int hex_bytes(const std::string &hex, std::string &out) {
  out.clear();
  std::string digits;
  for (char c : hex)
    if (c != ' ') digits += c;
  if (digits.size() % 2) return 0;
  for (size_t i = 0; i < digits.size(); i += 2) {
    char *end = nullptr;
    std::string pair = digits.substr(i, 2);
    long v = strtol(pair.c_str(), &end, 16);
    if (*end) return 0;
    out += static_cast<char>(v);
  }
  return 1;
}

}  // namespace

int parse_session_script(const std::string &text, std::vector<script_step> &steps,
                         std::string &error) {
  steps.clear();
  std::istringstream in(text);
  std::string line;
  int number = 0;
  auto fail = [&](const std::string &reason) {
    error = "line " + std::to_string(number) + ": " + reason;
    return 0;
  };
  while (std::getline(in, line)) {
    number++;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    line = line.substr(first);
    script_step step;
    step.line = number;
    std::string verb = line.substr(0, line.find(' '));
    if (verb == "text" || verb == "await") {
      std::string bytes;
      const size_t start = verb.size() + 1;
      if (!wire_unescape(line.size() > start ? line.substr(start) : std::string(), bytes))
        return fail("bad escape");
      step.kind = verb == "text" ? script_step::SEND : script_step::AWAIT;
      step.service = "text_block";
      step.type = "vesk_client_rpc.text_block";
      std::string err;
      if (!wire_encode(*wire_message_by_type(step.type), {{"text", wire_escape(bytes)}},
                       step.payload, err))
        return fail(err);
      steps.push_back(step);
      continue;
    }
    if (verb == "note") {
      step.kind = script_step::NOTE;
      step.payload = line.size() > verb.size() + 1 ? line.substr(verb.size() + 1) : std::string();
      steps.push_back(step);
      continue;
    }
    std::vector<std::string> words;
    if (!split_words(line, words)) return fail("unterminated quote");
    if (verb == "wait") {
      char *end = nullptr;
      if (words.size() != 2) return fail("wait takes one number of seconds");
      step.seconds = strtod(words[1].c_str(), &end);
      if (*end || step.seconds < 0) return fail("bad number of seconds '" + words[1] + "'");
      step.kind = script_step::WAIT;
    } else if (verb == "send") {
      if (words.size() < 2) return fail("send needs a service");
      step.kind = script_step::SEND;
      step.service = words[1];
      const char *type = wire_type_for_service(step.service);
      if (!type) return fail("unknown service '" + step.service + "' (use raw)");
      step.type = type;
      std::vector<std::pair<std::string, std::string>> values;
      for (size_t i = 2; i < words.size(); i++) {
        size_t eq = words[i].find('=');
        if (eq == std::string::npos) return fail("expected FIELD=VALUE, got '" + words[i] + "'");
        values.push_back({words[i].substr(0, eq), words[i].substr(eq + 1)});
      }
      std::string err;
      if (!wire_encode(*wire_message_by_type(step.type), values, step.payload, err))
        return fail(err);
    } else if (verb == "raw") {
      if (words.size() < 3) return fail("raw needs a service, a type and hex bytes");
      step.kind = script_step::SEND;
      step.service = words[1];
      step.type = words[2];
      std::string hex;
      for (size_t i = 3; i < words.size(); i++) hex += words[i];
      if (!hex_bytes(hex, step.payload)) return fail("bad hex bytes");
    } else if (verb == "close" && words.size() == 1) {
      step.kind = script_step::CLOSE;
    } else if (verb == "drop" && words.size() == 1) {
      step.kind = script_step::DROP;
    } else {
      return fail("unknown step '" + verb + "'");
    }
    steps.push_back(step);
  }
  return 1;
}

int load_session_script(const char *path, std::vector<script_step> &steps, std::string &error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = std::string("cannot read ") + path;
    return 0;
  }
  std::stringstream all;
  all << in.rdbuf();
  return parse_session_script(all.str(), steps, error);
}

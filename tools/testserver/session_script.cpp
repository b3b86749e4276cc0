/*
 * Turns script text into a flat vector of steps, in which an answer or otherwise block is one step
 * holding its own nested steps. parse_session_script reads line by line, keeps the line count and
 * the block state, and passes step lines to parse_step. That encodes message bodies to their wire
 * bytes at once, so a bad field or escape fails at load time and not during play. The first error
 * stops the parse; steps read before it stay in the vector.
 */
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
      // Both characters of an escape are kept, so \" does not end the quoted stretch.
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
    // Set before the quote test, so that "" on its own still counts as an empty word.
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
  // Blanks are gone by now, so "0a 02" and "0a02" both give two bytes; an odd number of digits
  // cannot form whole bytes.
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

// Whether a line (leading blanks gone) is the "end" of an answer.
bool is_end(const std::string &line) {
  std::vector<std::string> words;
  return split_words(line, words) && words.size() == 1 && words[0] == "end";
}

// One line of a script (not blank, not a comment, leading blanks gone) as a step; "answer" gives
// an ANSWER step with the one message it answers.
int parse_step(const std::string &line, script_step &step, std::string &error) {
  std::string verb = line.substr(0, line.find(' '));
  // These verbs take the rest of the line as it stands, so they are handled before split_words
  // would give quotes and blanks a meaning.
  if (verb == "text" || verb == "await" || verb == "await-any-case" || verb == "answer") {
    std::string bytes;
    // Skips exactly one blank after the verb: with two blanks before "hi" the text is " hi", and a
    // bare "text" gives an empty one.
    const size_t start = verb.size() + 1;
    if (!wire_unescape(line.size() > start ? line.substr(start) : std::string(), bytes)) {
      error = "bad escape";
      return 0;
    }
    step.kind = verb == "text" ? script_step::SEND : script_step::AWAIT;
    step.any_case = verb == "await-any-case";
    step.service = "text_block";
    step.type = "vesk_client_rpc.text_block";
    // The bytes are escaped again because wire_encode is given texts in escaped form, as it is for
    // a send step.
    if (!wire_encode(*wire_message_by_type(step.type), {{"text", wire_escape(bytes)}}, step.payload,
                     error))
      return 0;
    // The encoded line is something to match, not to send, so it moves from payload to answered,
    // where the caller can gather several.
    if (verb == "answer") {
      step.kind = script_step::ANSWER;
      step.answered.push_back(step.payload);
      step.payload.clear();
    }
    return 1;
  }
  if (verb == "note") {
    step.kind = script_step::NOTE;
    step.payload = line.size() > verb.size() + 1 ? line.substr(verb.size() + 1) : std::string();
    return 1;
  }
  std::vector<std::string> words;
  if (!split_words(line, words)) {
    error = "unterminated quote";
    return 0;
  }
  if (verb == "wait") {
    char *end = nullptr;
    if (words.size() != 2) {
      error = "wait takes one number of seconds";
      return 0;
    }
    step.seconds = strtod(words[1].c_str(), &end);
    // *end is nonzero when anything follows the number, so "2.5s" is refused.
    if (*end || step.seconds < 0) {
      error = "bad number of seconds '" + words[1] + "'";
      return 0;
    }
    step.kind = script_step::WAIT;
  } else if (verb == "send") {
    if (words.size() < 2) {
      error = "send needs a service";
      return 0;
    }
    step.kind = script_step::SEND;
    step.service = words[1];
    const char *type = wire_type_for_service(step.service);
    if (!type) {
      error = "unknown service '" + step.service + "' (use raw)";
      return 0;
    }
    step.type = type;
    std::vector<std::pair<std::string, std::string>> values;
    for (size_t i = 2; i < words.size(); i++) {
      // Splits at the first '=', so text=a=b sets the field text to "a=b".
      size_t eq = words[i].find('=');
      if (eq == std::string::npos) {
        error = "expected FIELD=VALUE, got '" + words[i] + "'";
        return 0;
      }
      values.push_back({words[i].substr(0, eq), words[i].substr(eq + 1)});
    }
    if (!wire_encode(*wire_message_by_type(step.type), values, step.payload, error)) return 0;
  } else if (verb == "raw") {
    if (words.size() < 3) {
      error = "raw needs a service, a type and hex bytes";
      return 0;
    }
    step.kind = script_step::SEND;
    step.service = words[1];
    step.type = words[2];
    std::string hex;
    for (size_t i = 3; i < words.size(); i++) hex += words[i];
    if (!hex_bytes(hex, step.payload)) {
      error = "bad hex bytes";
      return 0;
    }
  } else if (verb == "close" && words.size() == 1) {
    step.kind = script_step::CLOSE;
  } else if (verb == "drop" && words.size() == 1) {
    step.kind = script_step::DROP;
  } else if (verb == "hold" && words.size() == 1) {
    step.kind = script_step::HOLD;
  } else if (verb == "otherwise" && words.size() == 1) {
    step.kind = script_step::OTHERWISE;
  } else {
    error = "unknown step '" + verb + "'";
    return 0;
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
  // The answer whose steps are being read (in steps, last), while one is open.
  bool in_answer = false;
  auto fail = [&](int at, const std::string &reason) {
    error = "line " + std::to_string(at) + ": " + reason;
    return 0;
  };
  while (std::getline(in, line)) {
    // Counted before blank lines and comments are skipped, so reported numbers match the file.
    number++;
    // getline leaves the carriage return of a CRLF line in place, and it would become part of a
    // text or note.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    line = line.substr(first);
    // Must come before parse_step, which has no such verb and would report an unknown step.
    if (is_end(line)) {
      if (!in_answer) return fail(number, "end without answer or otherwise");
      in_answer = false;
      continue;
    }
    script_step step;
    step.line = number;
    std::string reason;
    if (!parse_step(line, step, reason)) return fail(number, reason);
    if (!in_answer) {
      in_answer = step.kind == script_step::ANSWER || step.kind == script_step::OTHERWISE;
      steps.push_back(step);
      continue;
    }
    // Steps inside a block go into its own list and not into steps, so the open block stays last
    // until its end.
    script_step &open = steps.back();
    if (step.kind == script_step::ANSWER) {
      if (open.kind == script_step::OTHERWISE)
        return fail(number, "answer inside an otherwise (end it first)");
      // Answer lines merge only while the block has no steps yet: "answer a", "answer b", "note
      // x", "end" become one step with two answered messages and one nested note.
      if (!open.answer.empty()) return fail(number, "answer inside an answer (end the one before)");
      open.answered.push_back(step.answered.front());
    } else if (step.kind == script_step::SEND || step.kind == script_step::NOTE ||
               step.kind == script_step::CLOSE || step.kind == script_step::DROP) {
      open.answer.push_back(step);
    } else {
      // The server plays a block straight through with play_step, which cannot pause, so wait,
      // await and hold are refused here, as is a nested otherwise.
      return fail(number, "only text, send, raw, note, close and drop steps answer a line");
    }
  }
  // Reported at the line that opened the block, because the end of the text would not show which
  // one was left open.
  if (in_answer)
    return fail(steps.back().line, steps.back().kind == script_step::OTHERWISE
                                       ? "otherwise without end"
                                       : "answer without end");
  return 1;
}

int load_session_script(const char *path, std::vector<script_step> &steps, std::string &error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = std::string("cannot read ") + path;
    return 0;
  }
  std::stringstream all;
  // An empty file inserts nothing and sets failbit on the stream, but str() still returns the
  // empty text, which parses to no steps.
  all << in.rdbuf();
  return parse_session_script(all.str(), steps, error);
}

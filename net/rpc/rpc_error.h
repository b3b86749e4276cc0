// The outcome of a transaction: a failure code (RPC_FAILURE_TYPE, 0 = none) and a text.
#pragma once

#include <string>

class vesk_string_buffer;

class vesk_rpc_error {
 public:
  vesk_rpc_error() = default;

  // Stores the code and a copy of text (none for null).
  void set(int code, const char *text);
  int is_error() const { return failure_code != 0; }
  int get_failure_code() const { return failure_code; }
  // The message, or null.
  const char *get_message() const { return has_message ? message.c_str() : nullptr; }
  // "failure code <n> '<name>' '<message>'".
  void describe(vesk_string_buffer &out) const;
  int is_transient() const;
  int is_not_authorized() const;
  static const char *get_failure_code_name(int code);

 private:
  int failure_code = 0;
  bool has_message = false;
  std::string message;
};

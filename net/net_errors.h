// Library error codes of the socket layer: every failing socket call is reported to the code
// above as one of these small negative numbers, so nothing above the wrappers reads errno.
#pragma once

enum vesk_network_error {
  VESK_NET_UNKNOWN_ERROR = -1,
  VESK_NET_NO_ERROR = -2,
  VESK_NET_UNINITIALIZED = -10,
  VESK_NET_BAD_ARGUMENT = -11,
  VESK_NET_FAULT = -12,
  VESK_NET_OUT_OF_DESCRIPTORS = -13,
  VESK_NET_OUT_OF_MEMORY = -14,
  VESK_NET_TOO_BIG = -15,
  VESK_NET_ADDRESS_IN_USE = -16,
  VESK_NET_BROKEN_PIPE = -20,
  VESK_NET_CONNECTION_RESET = -21,
  VESK_NET_HOST_DOWN = -22,
  VESK_NET_HOST_UNREACHABLE = -23,
  VESK_NET_NETWORK_DOWN = -24,
  VESK_NET_NETWORK_UNREACHABLE = -25,
  VESK_NET_NETWORK_RESET = -26,
  VESK_NET_WOULD_BLOCK = -30,
  VESK_NET_IN_PROGRESS = -31,
  VESK_NET_INTERRUPTED = -32,
  VESK_NET_CONNECTION_REFUSED = -40,
  VESK_NET_TIMEOUT = -41,
  VESK_NET_ALREADY_DONE = -42,
  VESK_NET_ALREADY_CONNECTED = -43,
  VESK_NET_NOT_CONNECTED = -44,
};

// The code for the calling thread's current errno.
int vesk_network_errno_code();
// The code for one system error number (0 gives "no error").
int vesk_network_errno_to_code(int system_error);
// The fixed text of a code; never null. Codes outside the table read "unknown error".
const char *vesk_network_error_text(int code);
// 1 for the codes that only mean "not yet": no error, would block, in progress, interrupted.
int vesk_network_is_retryable(int code);

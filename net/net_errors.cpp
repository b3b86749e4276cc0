/*
 * Folds system error numbers into the library's codes, gives each code a text and picks out the
 * ones that mean "try again later". Several errors may share a code, so the exact errno cannot be
 * recovered from it.
 */
#include "net/net_errors.h"

#include <cerrno>

int vesk_network_errno_to_code(int system_error) {
  switch (system_error) {
    case 0: return VESK_NET_NO_ERROR;
    case EBADF:
    case EINVAL:
    case EBADFD:
    // A closed or wrong descriptor lands here together with a bad argument, so this code may also
    // point to a socket used after close().
    case ENOTSOCK: return VESK_NET_BAD_ARGUMENT;
    case EFAULT: return VESK_NET_FAULT;
    case ENFILE:
    case EMFILE: return VESK_NET_OUT_OF_DESCRIPTORS;
    case ENOMEM:
    case ENOBUFS: return VESK_NET_OUT_OF_MEMORY;
    case EMSGSIZE: return VESK_NET_TOO_BIG;
    case EADDRINUSE: return VESK_NET_ADDRESS_IN_USE;
    case EPIPE:
    case ESHUTDOWN: return VESK_NET_BROKEN_PIPE;
    case ECONNABORTED:
    case ECONNRESET: return VESK_NET_CONNECTION_RESET;
    case EHOSTDOWN: return VESK_NET_HOST_DOWN;
    case EHOSTUNREACH: return VESK_NET_HOST_UNREACHABLE;
    case ENETDOWN: return VESK_NET_NETWORK_DOWN;
    case ENETUNREACH: return VESK_NET_NETWORK_UNREACHABLE;
    case ENETRESET: return VESK_NET_NETWORK_RESET;
    // EWOULDBLOCK has the same value as EAGAIN on Linux, so a separate label for it would be a
    // duplicate case.
    case EAGAIN:
    case ERESTART: return VESK_NET_WOULD_BLOCK;
    // The usual first answer of a non-blocking connect(), not a failure.
    case EINPROGRESS: return VESK_NET_IN_PROGRESS;
    case EINTR: return VESK_NET_INTERRUPTED;
    case ECONNREFUSED: return VESK_NET_CONNECTION_REFUSED;
    case ETIMEDOUT: return VESK_NET_TIMEOUT;
    case EALREADY: return VESK_NET_ALREADY_DONE;
    case EISCONN: return VESK_NET_ALREADY_CONNECTED;
    case ENOTCONN: return VESK_NET_NOT_CONNECTED;
    default: return VESK_NET_UNKNOWN_ERROR;
  }
}

// Call it straight after the failing call, before anything else can overwrite errno.
int vesk_network_errno_code() { return vesk_network_errno_to_code(errno); }

const char *vesk_network_error_text(int code) {
  switch (code) {
    case VESK_NET_NO_ERROR: return "no error";
    // The errno mapping above does not produce this code.
    case VESK_NET_UNINITIALIZED: return "network socket subsystem uninitialized";
    case VESK_NET_BAD_ARGUMENT: return "bad function argument";
    case VESK_NET_FAULT: return "address/segmentation fault";
    case VESK_NET_OUT_OF_DESCRIPTORS: return "out of file descriptors";
    case VESK_NET_OUT_OF_MEMORY: return "oom or buffer space";
    case VESK_NET_TOO_BIG: return "data too big for operation";
    case VESK_NET_ADDRESS_IN_USE: return "address in use";
    case VESK_NET_BROKEN_PIPE: return "broken network pipe";
    case VESK_NET_CONNECTION_RESET: return "connection aborted/reset";
    case VESK_NET_HOST_DOWN: return "remote host down";
    case VESK_NET_HOST_UNREACHABLE: return "remote host unreachable";
    case VESK_NET_NETWORK_DOWN: return "network down";
    case VESK_NET_NETWORK_UNREACHABLE: return "network unreachable";
    case VESK_NET_NETWORK_RESET: return "network was reset";
    case VESK_NET_WOULD_BLOCK: return "would block";
    case VESK_NET_IN_PROGRESS: return "in progress";
    case VESK_NET_INTERRUPTED: return "interrupted";
    case VESK_NET_CONNECTION_REFUSED: return "connection refused";
    case VESK_NET_TIMEOUT: return "timeout";
    case VESK_NET_ALREADY_DONE: return "already done";
    case VESK_NET_ALREADY_CONNECTED: return "already is connected";
    case VESK_NET_NOT_CONNECTED: return "is not connected";
    default: return "unknown error";
  }
}

// Takes a library code, not an errno or a byte count. EINTR becomes -32 and gives 1; ETIMEDOUT
// becomes -41 and gives 0.
int vesk_network_is_retryable(int code) {
  return code == VESK_NET_NO_ERROR || code == VESK_NET_WOULD_BLOCK || code == VESK_NET_IN_PROGRESS ||
         code == VESK_NET_INTERRUPTED;
}

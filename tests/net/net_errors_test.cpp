/*
 * Checks the network layer's negative codes from three sides: which code a system errno gives,
 * which text a code reads as, and which codes count as retryable. One table drives the first two,
 * so a row ties an errno, its code and the code's text together.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "net/net_errors.h"

namespace {

struct errno_case {
  int system_error;
  int code;
  const char *text;
};

// Several errnos may share a code, and the text is looked up by code alone, so rows with the same
// code must carry the same text. The last two rows stand for errnos without a code of their own,
// which fall back to -1.
const errno_case errno_cases[] = {
    {0, -2, "no error"},
    {EBADF, -11, "bad function argument"},
    {EINVAL, -11, "bad function argument"},
    {EBADFD, -11, "bad function argument"},
    {ENOTSOCK, -11, "bad function argument"},
    {EFAULT, -12, "address/segmentation fault"},
    {ENFILE, -13, "out of file descriptors"},
    {EMFILE, -13, "out of file descriptors"},
    {ENOMEM, -14, "oom or buffer space"},
    {ENOBUFS, -14, "oom or buffer space"},
    {EMSGSIZE, -15, "data too big for operation"},
    {EADDRINUSE, -16, "address in use"},
    {EPIPE, -20, "broken network pipe"},
    {ESHUTDOWN, -20, "broken network pipe"},
    {ECONNABORTED, -21, "connection aborted/reset"},
    {ECONNRESET, -21, "connection aborted/reset"},
    {EHOSTDOWN, -22, "remote host down"},
    {EHOSTUNREACH, -23, "remote host unreachable"},
    {ENETDOWN, -24, "network down"},
    {ENETUNREACH, -25, "network unreachable"},
    {ENETRESET, -26, "network was reset"},
    {EAGAIN, -30, "would block"},
    {ERESTART, -30, "would block"},
    {EINPROGRESS, -31, "in progress"},
    {EINTR, -32, "interrupted"},
    {ECONNREFUSED, -40, "connection refused"},
    {ETIMEDOUT, -41, "timeout"},
    {EALREADY, -42, "already done"},
    {EISCONN, -43, "already is connected"},
    {ENOTCONN, -44, "is not connected"},
    {ENOENT, -1, "unknown error"},
    {EROFS, -1, "unknown error"},
};

TEST(NetErrors, EverySystemErrorMapsToItsCodeAndText) {
  for (const errno_case &c : errno_cases) {
    SCOPED_TRACE(c.system_error);
    EXPECT_EQ(vesk_network_errno_to_code(c.system_error), c.code);
    EXPECT_STREQ(vesk_network_error_text(c.code), c.text);
    // Set right before the call, because this form takes no argument and reads errno itself.
    errno = c.system_error;
    EXPECT_EQ(vesk_network_errno_code(), c.code);
  }
}

TEST(NetErrors, CodesOutsideTheTableReadUnknown) {
  EXPECT_STREQ(vesk_network_error_text(-10), "network socket subsystem uninitialized");
  // Here 0 is a code and not an errno: errno 0 maps to -2, "no error", while code 0 has no text.
  for (int code : {0, 1, -3, -9, -17, -19, -27, -29, -33, -39, -45, -1000})
    EXPECT_STREQ(vesk_network_error_text(code), "unknown error") << code;
}

TEST(NetErrors, OnlyTheNotYetCodesAreRetryable) {
  for (int code = -50; code <= 0; code++) {
    // The comparison yields exactly 0 or 1, so any other nonzero result would fail here.
    int expected = code == -2 || code == -30 || code == -31 || code == -32;
    EXPECT_EQ(vesk_network_is_retryable(code), expected) << code;
  }
}

}  // namespace

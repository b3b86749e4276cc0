/*
 * Exercises the process-wide TLS context in both outcomes: ready, where a repeated init_ssl()
 * keeps the same context, and failed, where the failure sticks and sockets asked for TLS will not
 * connect. The failing case cannot share a process with the ready one, so it runs in a death
 * test's child, which reports through its exit code: 0 when all held, otherwise 10 to 22 for the
 * check that did not.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <openssl/err.h>
#include <string>

#include "net/net_errors.h"
#include "net/server_time.h"
#include "net/tcp_socket.h"
#include "net/tls_context.h"
#include "tests/net/net_test_support.h"
#include "tests/support/notify_capture.h"

namespace {

TEST(TlsContext, ReadyWithServerCredentialsAndStaysReady) {
  ASSERT_EQ(test_tls_ready(), 1);
  EXPECT_NE(ssl_context(), nullptr);
  EXPECT_EQ(ssl_base_started(), 1);
  SSL_CTX *first = ssl_context();
  EXPECT_EQ(init_ssl(), 1);
  EXPECT_EQ(ssl_context(), first);
  EXPECT_STREQ(init_ssl_failure_text(), "");
  SSL *connection = ssl_new_connection();
  ASSERT_NE(connection, nullptr);
  SSL_free(connection);
}

TEST(TlsContext, ErrorTextFitsTheCallersBuffer) {
  // The OpenSSL error queue belongs to the thread, so an entry left by earlier work would replace
  // "no error".
  ERR_clear_error();
  char text[16];
  ssl_error_text(text, sizeof text);
  EXPECT_STREQ(text, "no error");
  ERR_put_error(ERR_LIB_SSL, 0, SSL_R_WRONG_VERSION_NUMBER, __FILE__, __LINE__);
  char small[24];
  std::memset(small, 'Z', sizeof small);
  // The bound passed is 20 of the 24 bytes: 19 characters and the terminator fill indexes 0 to 19,
  // and the 'Z' at 20 must survive.
  ssl_error_text(small, 20);
  EXPECT_EQ(std::strlen(small), 19u);
  EXPECT_EQ(small[20], 'Z');
}

// A failed initialisation is kept: no context, a second call fails again with the same text,
// and a TLS socket refuses to connect rather than talk in clear. Runs in a fresh process.
void failed_init_is_kept() {
  ssl_add_server_certificate_file("/nonexistent/cert.pem");
  if (init_ssl() != 0) std::exit(10);
  if (ssl_context() != nullptr || ssl_new_connection() != nullptr) std::exit(11);
  if (std::string(init_ssl_failure_text()) !=
      "Error in init_ssl(), unable to load server certificate from file '/nonexistent/cert.pem'.")
    std::exit(12);
  if (!notify_capture_contains("Error in init_ssl(), unable to load server certificate from file")) std::exit(13);
  // Emptied so that the next check can only match what the second call reports.
  notify_capture_clear();
  if (init_ssl() != 0) std::exit(14);
  if (!notify_capture_contains("TLS initialisation failed earlier: Error in init_ssl(), unable to load server"))
    std::exit(15);
  // A plain listener: the TCP connects succeed, TLS cannot start.
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in address {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free one; getsockname() then reads it back.
  bind(listener, reinterpret_cast<struct sockaddr *>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<struct sockaddr *>(&address), &length);
  listen(listener, 8);
  int port = ntohs(address.sin_port);

  vesk_tcp_socket blocking;
  blocking.enable_ssl();
  if (blocking.blocking_connect(&address, port, 5000) != -1) std::exit(16);
  if (blocking.state != TCP_SOCKET_UNCONNECTED || blocking.net_socket.fd != -1) std::exit(17);
  if (!notify_capture_contains("Error in vesk_tcp_socket::ssl_try_connect(), no ssl context?")) std::exit(18);

  update_server_time();
  auto *socket = new recording_socket(1);
  if (socket->ssl != nullptr) std::exit(19);
  if (socket->start_connection("127.0.0.1", port) != 1) std::exit(20);
  // start_connection() returns 1 before TLS is tried; the failure arrives while pumping, and
  // exactly once.
  pump_until([&] { return !socket->failed_reasons.empty(); });
  if (socket->failed_reasons.size() != 1 || socket->failed_reasons[0] != "no ssl context?") std::exit(21);
  if (socket->connected != 0 || socket->get_state() == WRITEABLE_CONNECTED) std::exit(22);
  std::exit(0);
}

TEST(TlsContextDeathTest, FailedInitialisationIsKept) {
  // The threadsafe style runs the test binary anew for the child; a plain fork would inherit a
  // context already made here.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(failed_init_is_kept(), ::testing::ExitedWithCode(0), "");
}

}  // namespace

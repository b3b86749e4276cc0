// The engine's server role answering curl on loopback: what curl makes of our responses is the
// check that they are well-formed HTTP.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "sound/http/http_message_engine.h"
#include "tests/sound/http/http_test_support.h"

namespace {

// One connection: requests are answered with a text body naming what the engine parsed.
struct connection {
  int fd;
  vesk_http_data_processor_oline engine;
  std::string body;
  size_t body_pos = 0;
  bool closed = false;

  explicit connection(int socket_fd) : fd(socket_fd) {
    engine.callback_context = this;
    engine.set_cookie_prefix("qm_");
    engine.connection_close = [](vesk_http_data_processor_oline *, void *c) {
      static_cast<connection *>(c)->closed = true;
    };
    engine.message_received = [](vesk_http_data_processor_oline *, void *) { return 1; };
    engine.content_data_received = [](vesk_http_data_processor_oline *, void *c, const char *d,
                                      int n) {
      static_cast<connection *>(c)->body.append("posted=").append(d, n).append("\n");
      return 1;
    };
    engine.message_complete = [](vesk_http_data_processor_oline *e, void *c, int) {
      return static_cast<connection *>(c)->answer(e);
    };
    engine.content_body_get_tx_data = [](vesk_http_data_processor_oline *, void *c, char *buffer,
                                         int size) {
      auto *self = static_cast<connection *>(c);
      if (self->body_pos >= self->body.size()) return -1;
      int n = std::min<int>(size, static_cast<int>(self->body.size() - self->body_pos));
      memcpy(buffer, self->body.data() + self->body_pos, n);
      self->body_pos += n;
      return n;
    };
  }

  int answer(vesk_http_data_processor_oline *e) {
    body += std::string("path=") + e->request_path + " query=" + e->request_query + "\n";
    const char *cookie = e->get_incoming_cookie("sid");
    if (cookie) body += std::string("sid=") + cookie + "\n";
    e->set_outgoing_cookie("seen", "yes", "127.0.0.1", 60, 0);
    body_pos = 0;
    if (strcmp(e->request_path, "moved") == 0) return e->send_response_301("/elsewhere");
    if (strcmp(e->request_path, "chunked") == 0) {
      e->chunked_send_allowed = 1;
      return e->send_response(200, HTTP_CONTENT_TEXT_PLAIN, -1, "OK");
    }
    return e->send_response(200, HTTP_CONTENT_TEXT_PLAIN, static_cast<int>(body.size()), "OK");
  }

  void run() {
    char buffer[4096];
    while (!closed) {
      ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      if (engine.process_rx_data(buffer, static_cast<int>(n)) < 0 && !engine.finished) break;
      int out;
      while ((out = engine.get_tx_data(buffer, sizeof buffer)) > 0) send(fd, buffer, out, MSG_NOSIGNAL);
      if (engine.finished) engine.get_tx_data(buffer, sizeof buffer);
    }
    close(fd);
  }
};

class HttpServerRoleCurl : public ::testing::Test {
 protected:
  void SetUp() override {
    listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address));
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
    port = ntohs(address.sin_port);
    listen(listener, 8);
    server = std::thread([this] {
      for (;;) {
        int fd = accept(listener, nullptr, nullptr);
        if (fd < 0 || stopping) {
          if (fd >= 0) close(fd);
          return;
        }
        connection c(fd);
        c.run();
      }
    });
  }
  void TearDown() override {
    stopping = true;
    shutdown(listener, SHUT_RDWR);
    close(listener);
    server.join();
  }
  std::string curl(const std::string &arguments) {
    return run_command("curl -s --max-time 10 " + arguments + " 'http://127.0.0.1:" +
                       std::to_string(port) + "/" + path + "' 2>&1");
  }
  int listener = -1;
  int port = 0;
  std::atomic<bool> stopping{false};
  std::thread server;
  std::string path;
};

TEST_F(HttpServerRoleCurl, GetHeadPostChunkedAndRedirect) {
  path = "sound/a.ogg?x=1";
  std::string body = "path=sound/a.ogg query=x=1\nsid=abc\n";
  EXPECT_EQ("HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                std::to_string(body.size()) +
                "\r\nSet-Cookie: qm_seen=yes; Domain=127.0.0.1; Path=/; Max-Age=60; HttpOnly\r\n\r\n" +
                body,
            curl("-i -b 'qm_sid=abc; other=1'"));
  // HEAD names the length a GET would get, and sends no body.
  EXPECT_EQ("HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 27\r\n"
            "Set-Cookie: qm_seen=yes; Domain=127.0.0.1; Path=/; Max-Age=60; HttpOnly\r\n\r\n",
            curl("-I"));
  path = "form";
  EXPECT_EQ("posted=a=1&b=2\npath=form query=\n", curl("--data 'a=1&b=2'"));
  path = "chunked";
  std::string chunked = curl("-i");
  EXPECT_NE(std::string::npos, chunked.find("Transfer-Encoding: chunked\r\nConnection: close\r\n"));
  EXPECT_NE(std::string::npos, chunked.find("\r\n\r\npath=chunked query=\n"));
  path = "moved";
  EXPECT_EQ("/elsewhere", curl("-o /dev/null -w '%{redirect_url}' --max-redirs 0").substr(
                              std::string("http://127.0.0.1:").size() + std::to_string(port).size()));
  path = "x";
  EXPECT_NE(std::string::npos, curl("-i --http1.0").find("Connection: close\r\n"));
}

}  // namespace

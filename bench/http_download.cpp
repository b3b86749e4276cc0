// Downloading 50 MB from a loopback HTTP server: the soundpack downloader (file mode) beside
// curl fetching the same resource into a file. The server is a thread of this program that
// answers every request from memory, so the clients' own costs are what differ.
// Prints both times and "ratio: <curl time / our time>" (aim: at least 0.67, within 1.5x).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "bench/support/best_seconds.h"
#include "sound/http/http_downloader.h"

namespace {

// A server thread answers from one 50 MB string while main times two clients against it in turn,
// both writing to the same target file. The constructor must have the port ready before main
// builds the address, and the destructor ends the thread. A failure in either client suppresses
// the ratio and makes the status 1.
constexpr int BODY_BYTES = 50 * 1024 * 1024;

class memory_server {
 public:
  memory_server() : body_(BODY_BYTES, 'q') {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still 0 from the zeroed address, so the system picks a free one, and getsockname
    // reads it back for the clients.
    bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length);
    port = ntohs(address.sin_port);
    listen(listener_, 16);
    // Started last, because serve() uses listener_ from its first step.
    thread_ = std::thread([this] { serve(); });
  }
  ~memory_server() {
    // The flag is set before the shutdown, so that when accept wakes, serve() sees it and returns.
    // The join would otherwise wait forever on a thread blocked in accept.
    stopping_ = true;
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    thread_.join();
  }
  int port = 0;

 private:
  void serve() {
    for (;;) {
      int fd = accept(listener_, nullptr, nullptr);
      if (fd < 0 || stopping_) {
        if (fd >= 0) close(fd);
        return;
      }
      std::string request;
      char buffer[4096];
      // The blank line that ends the headers can be split between two reads, so the search covers
      // all the text gathered so far.
      while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, n);
      }
      std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body_.size()) +
                         "\r\nConnection: close\r\n\r\n";
      // MSG_NOSIGNAL turns a client that hung up into an error return; a SIGPIPE would by default
      // end the whole program.
      send(fd, head.data(), head.size(), MSG_NOSIGNAL);
      size_t sent = 0;
      while (sent < body_.size()) {
        ssize_t n = send(fd, body_.data() + sent, body_.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        // One send may take only part of the body, so the next starts where the last one stopped.
        sent += n;
      }
      close(fd);
    }
  }
  std::string body_;
  int listener_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace

int main() {
  memory_server server;
  std::string target = "/tmp/qm_bench_download_" + std::to_string(getpid());
  std::string authority = "127.0.0.1:" + std::to_string(server.port);
  int ok = 1;
  double ours = best_seconds(
      [&] {
        vesk_http_downloader d;
        d.set_connection("127.0.0.1", server.port, 0);
        // A new downloader is built for each run, so its set-up is timed too. The &= keeps ok at 0
        // once a run has failed, whatever later runs return.
        ok &= d.download(authority.c_str(), "/sound.ogg", target.c_str());
      },
      5);
  std::string command = "curl -s -o '" + target + "' http://" + authority + "/sound.ogg";
  double theirs = best_seconds([&] { ok &= system(command.c_str()) == 0; }, 5);
  unlink(target.c_str());
  if (!ok) {
    printf("download failed\n");
    return 1;
  }
  printf("50 MB over loopback: vesk_http_downloader %.1f ms (%.0f MB/s), curl %.1f ms (%.0f MB/s)\n",
         ours * 1e3, 50 / ours, theirs * 1e3, 50 / theirs);
  printf("ratio: %.2f (curl time / downloader time; aim at least 0.67)\n", theirs / ours);
  return 0;
}

// Reading ahead on a TLS connection: a pass reads the descriptor at most once and takes every
// whole record that read brought, up to its bound; the rest comes in the next pass, in order, and
// a close or an error behind the records is reported after them. The peer is this process: a TLS
// server whose records the test writes as raw bytes, so that each test chooses exactly what one
// read of the descriptor finds.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "net/server_socket.h"
#include "net/server_time.h"
#include "net/tls_context.h"
#include "tests/net/net_test_support.h"
#include "tests/support/notify_capture.h"
#include "tests/support/test_deadline.h"

namespace {

// The server end of one connection, in this process: TLS through a memory buffer, so that its
// records come out as bytes the test writes to the connection whole, split or damaged.
class raw_tls_peer {
 public:
  ~raw_tls_peer() {
    if (ssl) SSL_free(ssl);
    if (fd >= 0) close(fd);
    if (listen_fd >= 0) close(listen_fd);
  }

  // Listens on loopback; the port, or 0.
  int listen_port() {
    listen_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listen_fd, reinterpret_cast<struct sockaddr *>(&address), sizeof address) != 0 ||
        listen(listen_fd, 1) != 0 ||
        getsockname(listen_fd, reinterpret_cast<struct sockaddr *>(&address), &length) != 0)
      return 0;
    return ntohs(address.sin_port);
  }

  // Takes the connection the client has started and completes the handshake with it.
  bool accept_and_handshake(recording_socket *client) {
    fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return false;
    ssl = ssl_new_connection();
    if (!ssl) return false;
    // No session tickets: after the handshake only the records a test writes travel.
    SSL_set_num_tickets(ssl, 0);
    out = BIO_new(BIO_s_mem());
    SSL_set_bio(ssl, BIO_new_socket(fd, BIO_NOCLOSE), out);
    SSL_set_accept_state(ssl);
    bool accepted = false;
    return pump_until([&] {
      if (!accepted) {
        int result = SSL_accept(ssl);
        accepted = result == 1;
        write_raw(take_output());
      }
      return accepted && client->connected;
    });
  }

  // The bytes of one record that carries the text.
  std::string record(const std::string &text) {
    SSL_write(ssl, text.data(), static_cast<int>(text.size()));
    return take_output();
  }
  std::string close_notify() {
    SSL_shutdown(ssl);
    return take_output();
  }

  // Writes the bytes to the connection and waits until the client's descriptor has them all.
  void deliver(recording_socket *client, const std::string &bytes) {
    int waiting = 0;
    ASSERT_EQ(0, ioctl(client->net_socket.fd, FIONREAD, &waiting));
    write_raw(bytes);
    ASSERT_TRUE(wait_until_readable_bytes(client->net_socket.fd, waiting + static_cast<int>(bytes.size())));
  }
  // The end of the stream without a TLS close, and a reset of the connection.
  void end_stream() { shutdown(fd, SHUT_WR); }
  void reset() {
    struct linger abort_at_close = {1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort_at_close, sizeof abort_at_close);
    close(fd);
    fd = -1;
  }

 private:
  std::string take_output() {
    std::string bytes;
    char piece[4096];
    int got;
    while ((got = BIO_read(out, piece, sizeof piece)) > 0) bytes.append(piece, static_cast<size_t>(got));
    return bytes;
  }
  void write_raw(const std::string &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
      if (wrote > 0) {
        done += static_cast<size_t>(wrote);
      } else {
        struct pollfd writable = {fd, POLLOUT, 0};
        poll(&writable, 1, 100);
      }
    }
  }

  int listen_fd = -1;
  int fd = -1;
  SSL *ssl = nullptr;
  BIO *out = nullptr;  // owned by ssl
};

class TlsReadAhead : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(test_tls_ready(), 1);
    update_server_time();
    notify_capture_clear();
    int port = peer.listen_port();
    ASSERT_NE(0, port);
    socket = new recording_socket(1);
    ASSERT_EQ(1, socket->start_connection("127.0.0.1", port));
    ASSERT_TRUE(peer.accept_and_handshake(socket));
  }
  void TearDown() override {
    server_time_seconds += 100;
    vesk_server_socket::read_sockets();
  }
  // One read step of the main loop, and how many bytes the socket took in it.
  size_t read_pass() {
    size_t before = socket->received.size();
    vesk_server_socket::read_sockets();
    return socket->received.size() - before;
  }
  // Texts of the given length, each numbered, one a record: their records and the texts.
  void numbered_records(int count, size_t length, std::string *records, std::string *texts) {
    for (int i = 0; i < count; i++) {
      std::string text = "record " + std::to_string(i) + " ";
      text.resize(length - 1, '.');
      text += '\n';
      *records += peer.record(text);
      *texts += text;
    }
  }

  // A few records, then the connection ends as the peer's operation ends it: the records come,
  // and then the end with the reason.
  void records_then_end(void (raw_tls_peer::*end)(), const char *reason) {
    std::string records, texts;
    numbered_records(5, 20, &records, &texts);
    peer.deliver(socket, records);
    (peer.*end)();
    EXPECT_TRUE(pump_until([&] { return !socket->transport_reasons.empty(); }));
    EXPECT_EQ(texts, socket->received);
    EXPECT_EQ(std::vector<std::string>{reason}, socket->transport_reasons);
  }

  raw_tls_peer peer;
  recording_socket *socket = nullptr;
};

TEST_F(TlsReadAhead, ManySmallRecordsComeInOnePassFromOneRead) {
  std::string records, texts;
  numbered_records(300, 40, &records, &texts);
  peer.deliver(socket, records);
  int reads = socket->descriptor_reads;
  EXPECT_EQ(texts.size(), read_pass());
  EXPECT_EQ(texts, socket->received);
  EXPECT_EQ(reads + 1, socket->descriptor_reads);
  EXPECT_EQ(0u, read_pass());
}

TEST_F(TlsReadAhead, PastTheBoundTheRestComesInTheNextPassesInOrder) {
  std::string records, texts;
  numbered_records(60, 40, &records, &texts);
  peer.deliver(socket, records);
  int reads = socket->descriptor_reads;
  socket->read_size = 1000;
  EXPECT_EQ(1000u, read_pass());
  EXPECT_EQ(reads + 1, socket->descriptor_reads);
  // The rest has left the descriptor: whole records wait in the TLS layer, and a bound that cuts
  // the 51st record in two leaves the rest of it there too.
  socket->read_size = 1010;
  EXPECT_EQ(1010u, read_pass());
  EXPECT_EQ(reads + 1, socket->descriptor_reads);
  EXPECT_EQ(390u, read_pass());
  EXPECT_EQ(0u, read_pass());
  EXPECT_EQ(texts, socket->received);
  EXPECT_EQ(std::vector<std::string>{}, socket->transport_reasons) << "the transport ended";
}

// A server sending faster than the client reads finds room for several passes' worth: the
// client's passes each take a whole read ahead, however the system would have sized the buffer
// from the timing of the first reads (left to itself it started at about two read aheads, and a
// flood then came 64 KB and 42 KB a pass in turn).
TEST_F(TlsReadAhead, ConnectionHoldsSeveralPassesOfAFlood) {
  int buffer = 0;
  socklen_t length = sizeof buffer;
  ASSERT_EQ(0, getsockopt(socket->net_socket.fd, SOL_SOCKET, SO_RCVBUF, &buffer, &length));
  ASSERT_GE(buffer, RECEIVE_BUFFER_BYTES) << "the connection's receive buffer is " << buffer << " bytes";
  std::string records, texts;
  // Records of 1000 bytes, a little more than three read aheads of them, all waiting before the
  // client reads any: three passes take a whole read ahead each, the fourth the rest.
  numbered_records(3 * TLS_READ_AHEAD_BYTES / 1000 + 10, 1000, &records, &texts);
  peer.deliver(socket, records);
  socket->read_size = 1 << 20;
  int reads = socket->descriptor_reads;
  for (int pass = 0; pass < 3; pass++) EXPECT_GE(read_pass(), size_t(TLS_READ_AHEAD_BYTES) * 9 / 10);
  EXPECT_GT(read_pass(), 0u);
  EXPECT_EQ(reads + 4, socket->descriptor_reads);
  EXPECT_EQ(texts, socket->received);
  EXPECT_EQ(std::vector<std::string>{}, socket->transport_reasons) << "the transport ended";
}

// An idle connection's passes do not ask the TLS layer what it holds once it held nothing: only a
// read of the descriptor can bring it bytes, and each one marks it to be asked again, so records
// left there by a bound still come in the passes after, with the descriptor quiet.
TEST_F(TlsReadAhead, TlsLayerIsAskedOnlyAfterTheDescriptorWasRead) {
  std::string records, texts;
  numbered_records(60, 40, &records, &texts);
  peer.deliver(socket, records);
  socket->read_size = 2000;
  EXPECT_EQ(2000u, read_pass());
  EXPECT_TRUE(socket->tls_may_hold_input.load());
  EXPECT_EQ(400u, read_pass());
  EXPECT_EQ(0u, read_pass());
  EXPECT_FALSE(socket->tls_may_hold_input.load()) << "asked, it held nothing";
  EXPECT_EQ(0u, read_pass());
  EXPECT_FALSE(socket->tls_may_hold_input.load());

  std::string more, more_texts;
  numbered_records(30, 40, &more, &more_texts);
  peer.deliver(socket, more);
  int reads = socket->descriptor_reads;
  socket->read_size = 1000;
  EXPECT_EQ(1000u, read_pass());
  EXPECT_EQ(reads + 1, socket->descriptor_reads);
  EXPECT_TRUE(socket->tls_may_hold_input.load());
  // Within what waits in the TLS layer, so that the descriptor is not read again.
  socket->read_size = 120;
  EXPECT_EQ(120u, read_pass());
  EXPECT_EQ(reads + 1, socket->descriptor_reads) << "the rest came from the TLS layer";
  EXPECT_EQ(80u, read_pass());
  EXPECT_EQ(texts + more_texts, socket->received);
  EXPECT_EQ(std::vector<std::string>{}, socket->transport_reasons) << "the transport ended";
}

TEST_F(TlsReadAhead, RecordsSplitAcrossReadsAtEveryPosition) {
  for (size_t split = 1;; split++) {
    std::vector<std::string> texts = {"first " + std::to_string(split) + "\n", "the second record\n", "3rd\n"};
    std::string records;
    std::vector<size_t> ends;
    for (const std::string &text : texts) {
      records += peer.record(text);
      ends.push_back(records.size());
    }
    if (split >= records.size()) break;
    SCOPED_TRACE("split after byte " + std::to_string(split));
    std::string before = socket->received;
    // The records that end within the first part come at once; the one cut in two waits.
    std::string whole;
    for (size_t i = 0; i < texts.size(); i++)
      if (ends[i] <= split) whole += texts[i];
    peer.deliver(socket, records.substr(0, split));
    read_pass();
    ASSERT_EQ(before + whole, socket->received);
    peer.deliver(socket, records.substr(split));
    read_pass();
    ASSERT_EQ(before + texts[0] + texts[1] + texts[2], socket->received);
  }
  EXPECT_EQ(std::vector<std::string>{}, socket->transport_reasons) << "the transport ended";
}

TEST_F(TlsReadAhead, CloseNotifyBehindRecordsIsReportedOnceTheyAreHandedOn) {
  std::string records, texts;
  numbered_records(5, 20, &records, &texts);
  peer.deliver(socket, records + peer.close_notify());
  read_pass();
  EXPECT_EQ(texts, socket->received);
  EXPECT_EQ(std::vector<std::string>{}, socket->transport_reasons) << "the transport ended";
  vesk_server_socket::process_input_all();
  EXPECT_EQ(std::vector<std::string>{"ssl close on read"}, socket->transport_reasons);
}

TEST_F(TlsReadAhead, EndOfStreamBehindRecordsIsStillReported) {
  records_then_end(&raw_tls_peer::end_stream, "ssl close on read syscall");
}

TEST_F(TlsReadAhead, ResetBehindRecordsIsStillReported) {
  records_then_end(&raw_tls_peer::reset, "connection aborted/reset");
}

TEST_F(TlsReadAhead, DamagedRecordBehindGoodOnesIsReportedAfterThem) {
  std::string records, texts;
  numbered_records(5, 20, &records, &texts);
  std::string damaged = peer.record("this one is damaged\n");
  damaged[damaged.size() - 1] ^= 0x5A;
  peer.deliver(socket, records + damaged);
  read_pass();
  EXPECT_EQ(texts, socket->received);
  EXPECT_EQ(std::vector<std::string>{}, socket->transport_reasons) << "the transport ended";
  vesk_server_socket::process_input_all();
  EXPECT_EQ(std::vector<std::string>{""}, socket->transport_reasons);
  EXPECT_TRUE(notify_capture_contains(
      "Unexpected ssl close fail in vesk_server_socket_writeable::read_fd_raw(), bailing."));
}

}  // namespace

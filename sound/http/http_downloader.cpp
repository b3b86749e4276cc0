/*
 * Fetches one resource per call over HTTP, with or without TLS, and delivers the body to a file or
 * a data callback. After set_connection has resolved the host, transfer connects, sends the
 * request through a message engine local to the call and feeds received bytes back into it. The
 * engine reports through the static callbacks, which check status and size, store the body and set
 * message_done, the flag that tells a complete response from a connection that merely ended.
 */
#include "sound/http/http_downloader.h"

#include <chrono>
#include <cstring>

#include "foundation/library_notify.h"
#include "net/dns_cache.h"
#include "net/net_errors.h"
#include "sound/http/http_message_engine.h"
#include "sound/http/sha256_stream.h"

namespace {

void notify_download(const char *text, int level) {
  app_hook_library_notify(text, level, NOTIFY_MODULE_VESK_HTTP_DOWNLOAD);
}

// " for host 'HOST', port PORT": the host and port a failure to reach the server tried.
std::string target_text(const std::string &host, int port) {
  return " for host '" + host + "', port " + std::to_string(port);
}

// A text the web host sent, as a log line shows it: control bytes and bytes above 126 as '?'.
std::string printable(const char *text) {
  std::string shown;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; p++)
    shown += *p < 32 || *p > 126 ? '?' : static_cast<char>(*p);
  return shown;
}

// A steady clock only moves forward, so setting the system time can neither trigger nor postpone
// the stall limits measured with it.
int64_t monotonic_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

vesk_http_downloader::vesk_http_downloader() { memset(&address, 0, sizeof address); }

vesk_http_downloader::~vesk_http_downloader() = default;

// Resolves the host once; later transfers connect to the stored address. Host and port are stored
// before the lookup so that a transfer refused for want of an address can still name them. The
// host given to download goes only into the request and does not change which server is contacted.
int vesk_http_downloader::set_connection(const char *host, int port_number, int tls) {
  if (!host) {
    notify_download("Error in vesk_http_downloader::set_connection(), NULL host name.",
                    NOTIFY_SANITY);
    return 0;
  }
  use_tls = tls;
  port = port_number;
  host_name = host;
  address_resolved = vesk_dns_resolve(host, &address);
  return address_resolved;
}

// A set data callback is refused because callback_content_data_received prefers it to the file, so
// the body would never reach the destination.
int vesk_http_downloader::download(const char *host, const char *path, const char *file) {
  const char *refusal = nullptr;
  if (!host)
    refusal = "Error in vesk_http_downloader::download(), NULL host.";
  else if (!path)
    refusal = "Error in vesk_http_downloader::download(), NULL path.";
  else if (!file)
    refusal = "Error in vesk_http_downloader::download(), NULL destination file name.";
  else if (data_callback)
    refusal =
        "Error in vesk_http_downloader::download(), attempt to do file based download after "
        "setting data callback.";
  if (refusal) {
    notify_download(refusal, NOTIFY_SANITY);
    return 0;
  }
  destination_file.set(file);
  return transfer(host, path);
}

int vesk_http_downloader::download(const char *host, const char *path) {
  if (!host || !path) {
    notify_download(!host ? "Error in vesk_http_downloader::download(), NULL host."
                          : "Error in vesk_http_downloader::download(), NULL path.",
                    NOTIFY_SANITY);
    return 0;
  }
  return transfer(host, path);
}

// Having no open file counts as success, as in callback mode. Only a failed commit gives 0, after
// the failure has been reported.
int vesk_http_downloader::close_output(output_end end) {
  if (end == output_end::drop || !output.file()) {
    output.drop();
    return 1;
  }
  std::string error;
  if (output.commit(error)) return 1;
  report_unkept_file(error);
  return 0;
}

void vesk_http_downloader::report_unkept_file(const std::string &error) {
  vesk_fixed_string text("Error in vesk_http_downloader::download(), unable to keep file '");
  text.append(destination_file.data());
  text.append("': ");
  text.append(output.reason().c_str());
  text.append(".");
  note_failure(text.data(), NOTIFY_SOFTFAIL, error);
}

// Keeps the first reason since transfer cleared it, as that is nearest to the cause: a write error
// noted by a callback is not replaced by the broader message receive_response adds afterwards. A
// null text records the reason without logging, and turning report_failures off silences the log
// but not the reason.
void vesk_http_downloader::note_failure(const char *text, int level, const std::string &reason) {
  if (failure_reason.empty()) failure_reason = reason;
  if (text && report_failures) notify_download(text, level);
}

// Gives " after 500 of 2000 bytes", or " after 500 bytes" when the length is unknown. It is empty
// until a response has been accepted, because the counts mean nothing before that.
std::string vesk_http_downloader::received_text() const {
  if (!response_started_) return "";
  std::string text = " after " + std::to_string(received_bytes);
  if (expected_bytes >= 0) text += " of " + std::to_string(expected_bytes);
  return text + " bytes";
}

int vesk_http_downloader::fail(const char *text, int level, const std::string &reason) {
  note_failure(text, level, reason);
  socket.close();
  close_output(output_end::drop);
  return 0;
}

int vesk_http_downloader::transfer(const char *host, const char *path) {
  if (!destination_file.length() && !data_callback) {
    notify_download(
        "Error in vesk_http_downloader::download(), NULL destination file name and NULL download "
        "data callback.",
        NOTIFY_SANITY);
    return 0;
  }
  failure_reason.clear();
  // Without a resolved address the socket address is all zero, which the system would take
  // for this machine.
  if (!address_resolved) {
    const std::string target = target_text(host_name, port);
    note_failure(("Error in vesk_http_downloader::download(), host address not resolved" + target +
                  ".").c_str(),
                 NOTIFY_PWARN, "host address not resolved" + target);
    return 0;
  }
  // These fields may still describe the previous transfer, and the callbacks and received_text
  // read them. An expected_bytes of -1 stands for an unknown length and can never equal a received
  // count.
  message_done = 0;
  response_started_ = 0;
  output.drop();
  received_bytes = 0;
  expected_bytes = -1;
  if (use_tls)
    socket.enable_ssl();
  else
    socket.disable_ssl();
  if (socket.blocking_connect(&address, port, wait_ms) != 1) {
    socket.close();
    const std::string target = target_text(host_name, port);
    note_failure(("Error in vesk_http_downloader::download(), connect failed" + target + ".").c_str(),
                 NOTIFY_PWARN, "connect failed" + target);
    return 0;
  }

  vesk_http_data_processor_oline engine;
  engine.callback_context = this;
  engine.connection_close = callback_connection_close;
  engine.message_received = callback_message_received;
  engine.message_complete = callback_message_complete;
  engine.content_data_received = callback_content_data_received;
  engine.content_body_get_tx_data = callback_content_body_get_tx_data;
  engine.close_requested = 1;
  if (!engine.start_http_GET(host, path))
    return fail("Error in vesk_http_downloader::download(), unable to start HTTP GET?",
                NOTIFY_SOFTFAIL, "unable to start the request");
  if (!send_request(engine)) return 0;
  return receive_response(engine);
}

// Sends the engine's request block by block until get_tx_data gives 0. Leaving the connected state
// also ends the loop with 1, because receive_response judges whether a complete response arrived.
int vesk_http_downloader::send_request(vesk_http_data_processor_oline &engine) {
  char buffer[HTTP_DOWNLOAD_BLOCK];
  int64_t last_progress = monotonic_ms();
  while (socket.get_state() == TCP_SOCKET_CONNECTED) {
    int n = engine.get_tx_data(buffer, sizeof buffer);
    if (n < 0)
      return fail("Error in vesk_http_downloader::download(), unable to start HTTP GET?",
                  NOTIFY_SOFTFAIL, "unable to start the request");
    if (n == 0) break;
    int done = 0;
    // A write may take only part of the block: with n = 1000 and 600 taken, the next write offers
    // 400 bytes from offset 600. A write that takes nothing is retried until stall_limit_ms has
    // passed since the last progress.
    while (done < n) {
      int written = socket.blocking_write(buffer + done, n - done, wait_ms);
      if (written < 0)
        return fail("Error in vesk_http_downloader::download(), blocking write failed.",
                    NOTIFY_SOFTFAIL,
                    std::string("unable to send the request: ") +
                        vesk_network_error_text(socket.last_write_error));
      if (written > 0) {
        done += written;
        last_progress = monotonic_ms();
      } else if (monotonic_ms() - last_progress >= stall_limit_ms) {
        return fail("Error in vesk_http_downloader::download(), blocking write failed.",
                    NOTIFY_SOFTFAIL, "unable to send the request: the web host takes nothing");
      }
    }
  }
  return 1;
}

// Reads until the engine stops, the connection ends or nothing arrives for stall_limit_ms. The
// limit measures silence and not total time, so a slow but steady download is not cut off.
int vesk_http_downloader::receive_response(vesk_http_data_processor_oline &engine) {
  char buffer[HTTP_DOWNLOAD_BLOCK];
  int64_t last_data = monotonic_ms();
  while (socket.get_state() != TCP_SOCKET_UNCONNECTED) {
    int64_t idle = monotonic_ms() - last_data;
    if (idle >= stall_limit_ms) {
      const std::string silence =
          "nothing received for " + std::to_string(idle / 1000) + " seconds";
      return fail(("Error in vesk_http_downloader::download(), " + silence + ", giving up.").c_str(),
                  NOTIFY_SOFTFAIL, silence + received_text());
    }
    int wait = wait_ms;
    // Shortens the last wait so that it does not overshoot the limit: with a limit of 30000 ms, a
    // wait of 10000 and 25000 idle, the read waits 5000. The check above has already returned when
    // no time is left, so the wait stays positive.
    if (stall_limit_ms - idle < wait) wait = static_cast<int>(stall_limit_ms - idle);
    int n = socket.blocking_read(buffer, sizeof buffer, wait);
    if (n > 0) {
      last_data = monotonic_ms();
      int result = engine.process_rx_data(buffer, n);
      // Bytes after the complete response are no part of it; the callbacks refuse them.
      if (result < 0 && message_done) break;
      if (result < 0)
        return fail("Error in vesk_http_downloader::download(), http data fetch failed.",
                    NOTIFY_SOFTFAIL, "the web host's response is not valid HTTP");
      if (result == 0) break;
      continue;
    }
    // Nothing arrived within the wait. last_data stays as it was, so the idle time keeps growing
    // towards the limit.
    if (n == 0) continue;
    // A negative count without an error code is an orderly end of the connection, judged after the
    // loop; past this line the connection has broken.
    if (socket.last_read_error == 0) break;
    // An unknown length never matches, so such a body is not taken as complete after a broken
    // connection.
    int all_received = received_bytes == expected_bytes;
    const std::string broken = std::string("the connection failed (") +
                               vesk_network_error_text(socket.last_read_error) + ")" +
                               received_text();
    if (destination_file.length() == 0) {
      return fail(all_received ? "Error in vesk_http_downloader::download(), blocking read failed "
                                 "but all data received."
                               : "Error in vesk_http_downloader::download(), blocking read failed, "
                                 "not all bytes read.",
                  NOTIFY_SOFTFAIL, broken);
    }
    // The file is kept because the announced number of bytes arrived, yet the result is 0, so a
    // caller that sees a failure may still find the file in place.
    if (all_received) {
      note_failure(
          "Error in vesk_http_downloader::download(), blocking read failed but file seems ok.  "
          "Keeping file.",
          NOTIFY_SOFTFAIL, broken);
      socket.close();
      close_output(output_end::keep);
      return 0;
    }
    return fail(
        "Error in vesk_http_downloader::download(), blocking read failed, unknown file state.  "
        "Deleting file.",
        NOTIFY_SOFTFAIL, broken);
  }
  socket.close();
  if (!message_done) {
    // The connection ended first. That completes only a body that has neither a length nor
    // chunks, whose end is the connection's end.
    if (engine.receiving_body && !engine.chunked_receive && engine.content_length < 0 &&
        engine.status_code == 200) {
      engine.finish_partial_message();
    }
    // Tested again because only callback_message_complete sets the flag, and it leaves it at 0
    // when the file cannot be committed.
    if (!message_done)
      return fail(
          "Error in vesk_http_downloader::download(), connection closed before the response was "
          "complete.",
          NOTIFY_SOFTFAIL,
          "the connection closed before the response was complete" + received_text());
  }
  return close_output(output_end::keep);
}

void vesk_http_downloader::callback_connection_close(vesk_http_data_processor_oline *,
                                                     void *context) {
  static_cast<vesk_http_downloader *>(context)->socket.close();
}

// Tests the announced length before any of the body is taken. A negative max_body_bytes means no
// limit. An unknown length of -1 passes here and is left to the running count in
// callback_content_data_received.
int vesk_http_downloader::body_fits() {
  if (max_body_bytes < 0 || expected_bytes <= max_body_bytes) return 1;
  note_failure(
      "Warning in vesk_http_downloader::callback_message_received(), response larger than "
      "expected.  Aborting download.",
      NOTIFY_SOFTFAIL,
      "the web host sends " + std::to_string(expected_bytes) + " bytes, more than the " +
          std::to_string(max_body_bytes) + " expected");
  return 0;
}

// Decides from the header whether the body is wanted; 0 refuses it. Status and size are checked
// before the output is opened, so a 404 page is never written to the destination. Only 200 passes,
// so redirects are not followed.
int vesk_http_downloader::callback_message_received(vesk_http_data_processor_oline *engine,
                                                    void *context) {
  auto *self = static_cast<vesk_http_downloader *>(context);
  if (self->message_done) return 0;
  if (!self->destination_file.length() && !self->data_callback) {
    notify_download(
        "Error in vesk_http_downloader::callback_message_received(), NULL destination file name "
        "and NULL download data callback.",
        NOTIFY_SANITY);
    return 0;
  }
  self->received_bytes = 0;
  self->expected_bytes = engine->content_length;
  // What the web host answered instead of the file.
  const std::string answer = "the web host answered " + std::to_string(engine->status_code) +
                             " " + printable(engine->reason_phrase);
  if (self->destination_file.length()) {
    if (engine->status_code != 200) {
      vesk_fixed_string text(
          "Warning in vesk_http_downloader::callback_message_received(), download failed for "
          "file '");
      text.append(self->destination_file.data());
      text.append("'.  Aborting download.");
      self->note_failure(text.data(), NOTIFY_SOFTFAIL, answer);
      return 0;
    }
    if (!self->body_fits()) return 0;
    std::string error;
    if (!self->output.open(self->destination_file.data(), VESK_ORDINARY_FILE_MODE,
                           vesk_whole_file_rule::renew, error)) {
      vesk_fixed_string text(
          "Warning in vesk_http_downloader::callback_message_received(), unable to open output "
          "file '");
      text.append(self->destination_file.data());
      text.append("'.  Aborting download.");
      self->note_failure(text.data(), NOTIFY_SOFTFAIL, error);
      return 0;
    }
    self->response_started_ = 1;
    return 1;
  }
  if (engine->status_code != 200) {
    self->note_failure(
        "Warning in vesk_http_downloader::callback_message_received(), download failed in "
        "callback mode.",
        NOTIFY_SOFTFAIL, answer);
    return 0;
  }
  if (!self->body_fits()) return 0;
  self->response_started_ = 1;
  return 1;
}

// Commits the file before setting message_done, so that a file that could not be put in place does
// not count as a complete download.
int vesk_http_downloader::callback_message_complete(vesk_http_data_processor_oline *,
                                                    void *context, int) {
  auto *self = static_cast<vesk_http_downloader *>(context);
  if (self->message_done) return 0;
  if (self->output.file()) {
    std::string error;
    if (!self->output.commit(error)) {
      self->note_failure(
          "Warning in vesk_http_downloader::callback_content_data_received(), unable to write all "
          "data to disk.  Bailing.",
          NOTIFY_SOFTFAIL, error);
      self->report_unkept_file(error);
      return 0;
    }
  }
  self->message_done = 1;
  return 1;
}

int vesk_http_downloader::callback_content_data_received(vesk_http_data_processor_oline *,
                                                         void *context, const char *data,
                                                         int length) {
  auto *self = static_cast<vesk_http_downloader *>(context);
  if (length < 1 || self->message_done) return 0;
  // Subtracting from the limit avoids the overflow that adding to the count could cause. With a
  // limit of 100 and 90 bytes received, a block of 10 passes and one of 11 is refused whole.
  if (self->max_body_bytes >= 0 && length > self->max_body_bytes - self->received_bytes) {
    self->note_failure(
        "Warning in vesk_http_downloader::callback_content_data_received(), response larger than "
        "expected.  Bailing.",
        NOTIFY_SOFTFAIL,
        "the web host sends more than the " + std::to_string(self->max_body_bytes) +
            " bytes expected");
    return 0;
  }
  // Gives the listener one call with 0 bytes ahead of the first block; the expected size is -1
  // when unknown.
  if (self->received_bytes == 0 && self->progress_callback)
    self->progress_callback(self->callback_context, 0, self->expected_bytes);
  int result;
  if (self->data_callback) {
    result = self->data_callback(self->callback_context, data, length);
    if (!result) self->note_failure(nullptr, 0, "the receiver of the body refused it");
  } else if (!self->output.file()) {
    self->note_failure(
        "Warning in vesk_http_downloader::callback_content_data_received(), attempt to download "
        "data via callback, only no callback set.",
        NOTIFY_SOFTFAIL, "no file to write the body into");
    return 0;
  } else if (fwrite(data, 1, length, self->output.file()) != static_cast<size_t>(length)) {
    // The whole file kept the write's error: its commit fails with the file and the reason, and
    // drops what was written.
    std::string error;
    self->output.commit(error);
    self->note_failure(
        "Warning in vesk_http_downloader::callback_content_data_received(), unable to write all "
        "data to disk.  Bailing.",
        NOTIFY_SOFTFAIL, error);
    return 0;
  } else {
    result = 1;
  }
  // Blocks over the limit or not fully written to the file have returned by now and are not added.
  // transfer does not reset the digest, which goes on from the state it was attached in.
  if (self->body_digest) self->body_digest->add(data, length);
  self->received_bytes += length;
  if (self->progress_callback)
    self->progress_callback(self->callback_context, self->received_bytes, self->expected_bytes);
  return result;
}

// Only GET requests are started here, and they have no body to supply, so an unexpected call is
// reported and answered with -1.
int vesk_http_downloader::callback_content_body_get_tx_data(vesk_http_data_processor_oline *,
                                                            void *, char *, int) {
  notify_download(
      "Error in vesk_http_downloader::callback_content_body_get_tx_data(), this callback should "
      "never be invoked.",
      NOTIFY_SANITY);
  return -1;
}

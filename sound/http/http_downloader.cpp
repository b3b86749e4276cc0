#include "sound/http/http_downloader.h"

#include <chrono>
#include <cstring>

#include "foundation/library_notify.h"
#include "net/dns_cache.h"
#include "sound/http/http_message_engine.h"
#include "sound/http/sha256_stream.h"

namespace {

void notify_download(const char *text, int level) {
  app_hook_library_notify(text, level, NOTIFY_MODULE_VESK_HTTP_DOWNLOAD);
}

// A failure to reach the server, named with the host and port that were tried.
void notify_download_target(const char *what, const std::string &host, int port) {
  vesk_fixed_string text(what);
  text.append(" for host '");
  text.append(host.c_str());
  text.append("', port ");
  text.append_int(port);
  text.append(".");
  notify_download(text.data(), NOTIFY_PWARN);
}

int64_t monotonic_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

vesk_http_downloader::vesk_http_downloader() { memset(&address, 0, sizeof address); }

vesk_http_downloader::~vesk_http_downloader() = default;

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

int vesk_http_downloader::close_output(output_end end) {
  if (end == output_end::drop || !output.file()) {
    output.drop();
    return 1;
  }
  std::string error;
  if (output.commit(error)) return 1;
  report_unkept_file();
  return 0;
}

void vesk_http_downloader::report_unkept_file() {
  vesk_fixed_string text("Error in vesk_http_downloader::download(), unable to keep file '");
  text.append(destination_file.data());
  text.append("': ");
  text.append(output.reason().c_str());
  text.append(".");
  notify_download(text.data(), NOTIFY_SOFTFAIL);
}

int vesk_http_downloader::fail(const char *text, int level) {
  if (text) notify_download(text, level);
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
  // Without a resolved address the socket address is all zero, which the system would take
  // for this machine.
  if (!address_resolved) {
    notify_download_target("Error in vesk_http_downloader::download(), host address not resolved",
                           host_name, port);
    return 0;
  }
  message_done = 0;
  output.drop();
  received_bytes = 0;
  expected_bytes = -1;
  if (use_tls)
    socket.enable_ssl();
  else
    socket.disable_ssl();
  if (socket.blocking_connect(&address, port, wait_ms) != 1) {
    socket.close();
    notify_download_target("Error in vesk_http_downloader::download(), connect failed", host_name,
                           port);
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
                NOTIFY_SOFTFAIL);
  if (!send_request(engine)) return 0;
  return receive_response(engine);
}

int vesk_http_downloader::send_request(vesk_http_data_processor_oline &engine) {
  char buffer[HTTP_DOWNLOAD_BLOCK];
  int64_t last_progress = monotonic_ms();
  while (socket.get_state() == TCP_SOCKET_CONNECTED) {
    int n = engine.get_tx_data(buffer, sizeof buffer);
    if (n < 0)
      return fail("Error in vesk_http_downloader::download(), unable to start HTTP GET?",
                  NOTIFY_SOFTFAIL);
    if (n == 0) break;
    int done = 0;
    while (done < n) {
      int written = socket.blocking_write(buffer + done, n - done, wait_ms);
      if (written < 0)
        return fail("Error in vesk_http_downloader::download(), blocking write failed.",
                    NOTIFY_SOFTFAIL);
      if (written > 0) {
        done += written;
        last_progress = monotonic_ms();
      } else if (monotonic_ms() - last_progress >= stall_limit_ms) {
        return fail("Error in vesk_http_downloader::download(), blocking write failed.",
                    NOTIFY_SOFTFAIL);
      }
    }
  }
  return 1;
}

int vesk_http_downloader::receive_response(vesk_http_data_processor_oline &engine) {
  char buffer[HTTP_DOWNLOAD_BLOCK];
  int64_t last_data = monotonic_ms();
  while (socket.get_state() != TCP_SOCKET_UNCONNECTED) {
    int64_t idle = monotonic_ms() - last_data;
    if (idle >= stall_limit_ms) {
      vesk_fixed_string text("Error in vesk_http_downloader::download(), nothing received for ");
      text.append_int(static_cast<int>(idle / 1000));
      text.append(" seconds, giving up.");
      return fail(text.data(), NOTIFY_SOFTFAIL);
    }
    int wait = wait_ms;
    if (stall_limit_ms - idle < wait) wait = static_cast<int>(stall_limit_ms - idle);
    int n = socket.blocking_read(buffer, sizeof buffer, wait);
    if (n > 0) {
      last_data = monotonic_ms();
      int result = engine.process_rx_data(buffer, n);
      // Bytes after the complete response are no part of it; the callbacks refuse them.
      if (result < 0 && message_done) break;
      if (result < 0)
        return fail("Error in vesk_http_downloader::download(), http data fetch failed.",
                    NOTIFY_SOFTFAIL);
      if (result == 0) break;
      continue;
    }
    if (n == 0) continue;
    if (socket.last_read_error == 0) break;
    int all_received = received_bytes == expected_bytes;
    if (destination_file.length() == 0) {
      return fail(all_received ? "Error in vesk_http_downloader::download(), blocking read failed "
                                 "but all data received."
                               : "Error in vesk_http_downloader::download(), blocking read failed, "
                                 "not all bytes read.",
                  NOTIFY_SOFTFAIL);
    }
    if (all_received) {
      notify_download(
          "Error in vesk_http_downloader::download(), blocking read failed but file seems ok.  "
          "Keeping file.",
          NOTIFY_SOFTFAIL);
      socket.close();
      close_output(output_end::keep);
      return 0;
    }
    return fail(
        "Error in vesk_http_downloader::download(), blocking read failed, unknown file state.  "
        "Deleting file.",
        NOTIFY_SOFTFAIL);
  }
  socket.close();
  if (!message_done) {
    // The connection ended first. That completes only a body that has neither a length nor
    // chunks, whose end is the connection's end.
    if (engine.receiving_body && !engine.chunked_receive && engine.content_length < 0 &&
        engine.status_code == 200) {
      engine.finish_partial_message();
    }
    if (!message_done)
      return fail(
          "Error in vesk_http_downloader::download(), connection closed before the response was "
          "complete.",
          NOTIFY_SOFTFAIL);
  }
  return close_output(output_end::keep);
}

void vesk_http_downloader::callback_connection_close(vesk_http_data_processor_oline *,
                                                     void *context) {
  static_cast<vesk_http_downloader *>(context)->socket.close();
}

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
  if (self->max_body_bytes >= 0 && engine->content_length > self->max_body_bytes) {
    notify_download(
        "Warning in vesk_http_downloader::callback_message_received(), response larger than "
        "expected.  Aborting download.",
        NOTIFY_SOFTFAIL);
    return 0;
  }
  if (self->destination_file.length()) {
    if (engine->status_code != 200) {
      vesk_fixed_string text(
          "Warning in vesk_http_downloader::callback_message_received(), download failed for "
          "file '");
      text.append(self->destination_file.data());
      text.append("'.  Aborting download.");
      notify_download(text.data(), NOTIFY_SOFTFAIL);
      return 0;
    }
    std::string error;
    if (!self->output.open(self->destination_file.data(), VESK_ORDINARY_FILE_MODE,
                           vesk_whole_file_rule::renew, error)) {
      vesk_fixed_string text(
          "Warning in vesk_http_downloader::callback_message_received(), unable to open output "
          "file '");
      text.append(self->destination_file.data());
      text.append("'.  Aborting download.");
      notify_download(text.data(), NOTIFY_SOFTFAIL);
      return 0;
    }
    return 1;
  }
  if (engine->status_code != 200) {
    notify_download(
        "Warning in vesk_http_downloader::callback_message_received(), download failed in "
        "callback mode.",
        NOTIFY_SOFTFAIL);
    return 0;
  }
  return 1;
}

int vesk_http_downloader::callback_message_complete(vesk_http_data_processor_oline *,
                                                    void *context, int) {
  auto *self = static_cast<vesk_http_downloader *>(context);
  if (self->message_done) return 0;
  if (self->output.file()) {
    std::string error;
    if (!self->output.commit(error)) {
      notify_download(
          "Warning in vesk_http_downloader::callback_content_data_received(), unable to write all "
          "data to disk.  Bailing.",
          NOTIFY_SOFTFAIL);
      self->report_unkept_file();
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
  if (self->max_body_bytes >= 0 && length > self->max_body_bytes - self->received_bytes) {
    notify_download(
        "Warning in vesk_http_downloader::callback_content_data_received(), response larger than "
        "expected.  Bailing.",
        NOTIFY_SOFTFAIL);
    return 0;
  }
  if (self->received_bytes == 0 && self->progress_callback)
    self->progress_callback(self->callback_context, 0, self->expected_bytes);
  int result;
  if (self->data_callback) {
    result = self->data_callback(self->callback_context, data, length);
  } else if (!self->output.file()) {
    notify_download(
        "Warning in vesk_http_downloader::callback_content_data_received(), attempt to download "
        "data via callback, only no callback set.",
        NOTIFY_SOFTFAIL);
    return 0;
  } else if (fwrite(data, 1, length, self->output.file()) != static_cast<size_t>(length)) {
    notify_download(
        "Warning in vesk_http_downloader::callback_content_data_received(), unable to write all "
        "data to disk.  Bailing.",
        NOTIFY_SOFTFAIL);
    return 0;
  } else {
    result = 1;
  }
  if (self->body_digest) self->body_digest->add(data, length);
  self->received_bytes += length;
  if (self->progress_callback)
    self->progress_callback(self->callback_context, self->received_bytes, self->expected_bytes);
  return result;
}

int vesk_http_downloader::callback_content_body_get_tx_data(vesk_http_data_processor_oline *,
                                                            void *, char *, int) {
  notify_download(
      "Error in vesk_http_downloader::callback_content_body_get_tx_data(), this callback should "
      "never be invoked.",
      NOTIFY_SANITY);
  return -1;
}

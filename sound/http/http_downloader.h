// Fetches one resource with a single HTTP GET over a blocking TCP connection and delivers the
// body either into a file (file mode) or to a data callback. Blocks the calling thread until
// the transfer ends: the connect and every single read or write wait at most wait_ms, and a
// transfer that receives nothing for stall_limit_ms fails.
//
// A download succeeds only with a whole body: a 200 response whose body reached its
// Content-Length, ended with its zero-size chunk, or (without either) ended with the
// connection. Every other end fails. In file mode the body is written as a whole work file
// (foundation/whole_file.h, rule renew): it takes the output file's name only once it is whole
// and on the disk, replacing whatever is there (a file, a link, never written through); a
// failed download leaves nothing of its body, and an earlier file at the name as it was. The
// output file is closed, and the socket too, before download returns.
//
// One downloader serves one transfer on its caller's thread: construct, set the callbacks,
// set_connection, download, destroy. Diagnostics go to app_hook_library_notify with module
// vesk_http_download (110). Every failed download also leaves why in failure_reason, for a
// caller that tells it in its own words (the updater names the sound file it was for); such a
// caller clears report_failures, and the failure is then its one line in the log.
#pragma once

#include <netinet/in.h>

#include <cstdio>
#include <string>

#include "foundation/string_buffer.h"
#include "foundation/whole_file.h"
#include "net/tcp_socket.h"

class vesk_http_data_processor_oline;
class vesk_sha256_stream;

// Longest single wait of a transfer, and the time without a received byte after which it fails.
constexpr int HTTP_DOWNLOAD_WAIT_MS = 5000;
constexpr int HTTP_DOWNLOAD_STALL_LIMIT_MS = 60000;
// Bytes moved per read or write.
constexpr int HTTP_DOWNLOAD_BLOCK = 8192;

class vesk_http_downloader {
 public:
  // Receives every body slice; 0 aborts the transfer.
  using data_callback_fn = int (*)(void *context, const char *data, int length);
  // (0, expected) before the first slice, then the running total after every slice; expected
  // is -1 when the response gives no length.
  using progress_callback_fn = void (*)(void *context, int received, int expected);

  vesk_http_downloader();
  ~vesk_http_downloader();
  vesk_http_downloader(const vesk_http_downloader &) = delete;
  vesk_http_downloader &operator=(const vesk_http_downloader &) = delete;

  // Stores port and TLS flag and resolves host (IPv4) now. 1 resolved; 0 for a null host or one
  // that does not resolve, and then every download fails.
  int set_connection(const char *host, int port, int use_tls);
  // File mode: the body goes into file. host is sent as the "Host:" line. 1 or 0.
  int download(const char *host, const char *path, const char *file);
  // Data-callback mode (or the transfer of file mode). 1 or 0.
  int download(const char *host, const char *path);

  // Engine callbacks; context is the downloader.
  static void callback_connection_close(vesk_http_data_processor_oline *engine, void *context);
  static int callback_message_received(vesk_http_data_processor_oline *engine, void *context);
  static int callback_message_complete(vesk_http_data_processor_oline *engine, void *context,
                                       int body_bytes);
  static int callback_content_data_received(vesk_http_data_processor_oline *engine,
                                            void *context, const char *data, int length);
  static int callback_content_body_get_tx_data(vesk_http_data_processor_oline *engine,
                                               void *context, char *buffer, int size);

  int use_tls = 0;
  int port = 0;
  // The host given to set_connection, named with the port when the lookup or the connect fails.
  std::string host_name;
  struct sockaddr_in address {};
  vesk_fixed_string destination_file;
  // The body in file mode, from a 200 response on.
  vesk_whole_file output;
  int expected_bytes = -1;
  int received_bytes = 0;
  vesk_tcp_socket socket;
  data_callback_fn data_callback = nullptr;
  progress_callback_fn progress_callback = nullptr;
  void *callback_context = nullptr;

  // 1 once set_connection resolved the host.
  int address_resolved = 0;
  // 1 once the engine reported the whole response.
  int message_done = 0;
  int wait_ms = HTTP_DOWNLOAD_WAIT_MS;
  int stall_limit_ms = HTTP_DOWNLOAD_STALL_LIMIT_MS;
  // When set, every body slice is also fed to it (the caller's check of the content).
  vesk_sha256_stream *body_digest = nullptr;
  // When not negative, a body larger than this fails the transfer (a server cannot fill the
  // disk with a file the caller knows the size of).
  int max_body_bytes = -1;
  // 0: a failed transfer is not logged here; the caller tells failure_reason. Misuse (a null
  // host, path or file, no way to deliver the body) is logged all the same.
  int report_failures = 1;
  // Why the last download failed, without the downloader's name: what the web host did ("the
  // web host answered 404 Not Found", its sizes) or which file could not be written and the
  // system's reason. Empty while none failed.
  std::string failure_reason;

 private:
  int transfer(const char *host, const char *path);
  int send_request(vesk_http_data_processor_oline &engine);
  int receive_response(vesk_http_data_processor_oline &engine);
  // What becomes of the output file when a transfer ends.
  enum class output_end {
    keep,  // put in place as far as it came; a failure to do so is logged with the file and why
    drop,  // nothing of it is left
  };
  // 0 when a file to keep could not be put in place, else 1.
  int close_output(output_end end);
  // Logs which output file could not be put in place, and why (error: the whole file's text).
  void report_unkept_file(const std::string &error);
  // Keeps why the transfer failed (the first reason stays: what a callback found comes before
  // the engine's refusal that follows from it) and logs text unless the caller tells it.
  void note_failure(const char *text, int level, const std::string &reason);
  // Ends a failed transfer: socket closed, the output dropped, the reason kept. Returns 0.
  int fail(const char *text, int level, const std::string &reason);
  // 0 (told) when the response's length is more than max_body_bytes allows.
  int body_fits();
  // For a reason: " after N of M bytes" (or " after N bytes" without a length) once a 200
  // response has begun; nothing before.
  std::string received_text() const;

  // 1 once a 200 response was accepted for this transfer.
  int response_started_ = 0;
};

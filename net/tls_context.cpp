/*
 * Builds the single TLS context once and makes connection objects from it. Configuration is
 * collected first in file-level variables by the ssl_add and ssl_set functions; init_ssl then has
 * init_context read them, and files or static texts added later aren't loaded. init_result gates
 * the outcome: ssl_context and ssl_new_connection give null until the whole set-up has succeeded.
 * The rest serves callers' error handling, turning queued library errors into text and giving one
 * meaning to a peer that closes abruptly.
 */
#include "net/tls_context.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>

#include "foundation/library_notify.h"

// HIGH selects the strong suites, @STRENGTH sorts them by key length, and !aNULL bars for good
// those without authentication. It covers TLS 1.2 and older; TLS 1.3 suites are configured
// separately.
const char *const SSL_CIPHER_LIST = "HIGH:@STRENGTH:!aNULL";

namespace {

// The library's own error texts go into this many bytes.
constexpr int SSL_LIBRARY_ERROR_TEXT_SIZE = 120;

int base_started = 0;
int initialised = 0;
int init_result = 0;
std::string failure_text;
SSL_CTX *context = nullptr;

std::vector<std::string> certificate_chain_files;
std::vector<std::string> extra_chain_files;
std::vector<std::string> certificate_files;
std::vector<std::string> private_key_files;
void (*context_hook)() = nullptr;
const char *static_certificate_text = nullptr;
const char *static_private_key_text = nullptr;
X509 *static_certificate = nullptr;
EVP_PKEY *static_private_key = nullptr;
pem_password_cb *password_callback = nullptr;

void notify_ssl(const char *text, int level) { app_hook_library_notify(text, level, NOTIFY_MODULE_VESK_SSL); }

// Returns 0 so that a step can report and leave in one statement. The text is kept because later
// init_ssl calls repeat it.
int fail(const std::string &text) {
  failure_text = text;
  ssl_report_error(text.c_str());
  init_result = 0;
  return 0;
}

int load_files(const std::vector<std::string> &files, const char *format,
               int (*load)(SSL_CTX *, const char *)) {
  // An empty list returns 1, so a process with no server files passes all four loads.
  for (const std::string &file : files) {
    if (load(context, file.c_str()) == 1) continue;
    char text[1024];
    std::snprintf(text, sizeof text, format, file.c_str());
    return fail(text);
  }
  return 1;
}

int load_verify_file(SSL_CTX *ctx, const char *file) { return SSL_CTX_load_verify_locations(ctx, file, nullptr); }
int load_private_key_file(SSL_CTX *ctx, const char *file) {
  return SSL_CTX_use_PrivateKey_file(ctx, file, SSL_FILETYPE_PEM);
}

int init_context() {
  ssl_base_startup();
  // Writing to a connection the peer has closed must give an error, not end the process.
  signal(SIGPIPE, SIG_IGN);
  const SSL_METHOD *method = TLS_method();
  if (!method) return fail("Error in init_ssl(), unable to allocate method?");
  SSL_CTX *made = SSL_CTX_new(method);
  if (!made) return fail("Error in init_ssl(), unable to allocate context?");
  if (SSL_CTX_set_cipher_list(made, SSL_CIPHER_LIST) != 1) {
    // Not yet in the global, so init_ssl can't free it; once context is assigned, the clean-up
    // there covers the later failures.
    SSL_CTX_free(made);
    return fail("Error in init_ssl(), unable to set cipher suite?");
  }
  // Partial writes let a socket buffer advance by what TLS took; the moving-buffer mode lets a
  // retried write continue from the buffer's first unwritten byte.
  SSL_CTX_set_mode(made, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  // The server role's Diffie-Hellman groups are the library's own, chosen by key strength.
  SSL_CTX_set_dh_auto(made, 1);
  // Set before the loads, which use this global. ssl_context() still gives null, since init_result
  // stays 0 until the end.
  context = made;
  // Must come before the private keys are loaded, as an encrypted PEM file asks the callback for
  // its password.
  if (password_callback) SSL_CTX_set_default_passwd_cb(context, password_callback);
  if (context_hook) context_hook();
  if (!load_files(certificate_chain_files,
                  "Error in init_ssl(), unable to load server certificate chain from file '%s'.", load_verify_file) ||
      !load_files(extra_chain_files,
                  "Error in init_ssl(), unable to load server extra certificate chain from file '%s'.",
                  load_verify_file) ||
      !load_files(certificate_files, "Error in init_ssl(), unable to load server certificate from file '%s'.",
                  SSL_CTX_use_certificate_chain_file) ||
      !load_files(private_key_files, "Error in init_ssl(), unable to load server private key from file '%s'.",
                  load_private_key_file))
    return 0;
  if (static_certificate_text) {
    // A length of -1 makes the library measure the text itself, so it must end in a zero byte.
    BIO *memory = BIO_new_mem_buf(static_certificate_text, -1);
    if (!static_certificate && memory) static_certificate = PEM_read_bio_X509(memory, nullptr, nullptr, nullptr);
    BIO_free(memory);
    if (!static_certificate) return fail("Unable to read static certificate.");
    // The context takes its own reference, so ssl_free_static_credentials can drop this one
    // without hurting the context.
    if (SSL_CTX_use_certificate(context, static_certificate) != 1) return fail("Unable to load static certificate.");
  }
  if (static_private_key_text) {
    BIO *memory = BIO_new_mem_buf(static_private_key_text, -1);
    if (!static_private_key && memory)
      static_private_key = PEM_read_bio_PrivateKey(memory, nullptr, nullptr, nullptr);
    BIO_free(memory);
    if (!static_private_key) return fail("Unable to read static private key.");
    if (SSL_CTX_use_PrivateKey(context, static_private_key) != 1) return fail("Unable to load static private key.");
  }
  init_result = 1;
  return 1;
}

}  // namespace

int init_ssl() {
  if (initialised) {
    if (!init_result) {
      std::string text = "Error in init_ssl(), TLS initialisation failed earlier: " + failure_text;
      notify_ssl(text.c_str(), NOTIFY_HARDFAIL);
    }
    return init_result;
  }
  // Set before the attempt, so a failure is final too: the next call reports the stored text and
  // doesn't try again.
  initialised = 1;
  int ok = init_context();
  if (!ok && context) {
    // A context that failed half-way is not used: no connection is made from it, ever.
    SSL_CTX_free(context);
    context = nullptr;
  }
  return ok;
}

const char *init_ssl_failure_text() { return failure_text.c_str(); }

SSL_CTX *ssl_context() { return init_result ? context : nullptr; }

SSL *ssl_new_connection() {
  SSL_CTX *ctx = ssl_context();
  return ctx ? SSL_new(ctx) : nullptr;
}

void ssl_error_text(char *buffer, int size) {
  if (size < 1) return;
  // ERR_get_error takes one entry off this thread's queue, so repeated calls walk through the
  // errors from oldest to newest.
  unsigned long error = ERR_get_error();
  if (!error) {
    std::snprintf(buffer, static_cast<size_t>(size), "no error");
    return;
  }
  ERR_error_string_n(error, buffer, static_cast<size_t>(size));
}

void ssl_report_error(const char *text) {
  notify_ssl(text, NOTIFY_HARDFAIL);
  char library_text[SSL_LIBRARY_ERROR_TEXT_SIZE];
  ssl_error_text(library_text, sizeof library_text);
  notify_ssl(library_text, NOTIFY_HARDFAIL);
}

void ssl_base_startup() {
  if (base_started) return;
  // The library's state stays until the process ends rather than being freed by the library's
  // exit handler under a detached thread still at work (the soundpack updater hashing a download).
  // Only the process's first initialisation can ask for this; in the client this is the first.
  OPENSSL_init_ssl(
      OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS | OPENSSL_INIT_NO_ATEXIT,
      nullptr);
  base_started = 1;
}

int ssl_base_started() { return base_started; }

void ssl_add_server_certificate_chain_file(const char *file_name) {
  if (file_name) certificate_chain_files.emplace_back(file_name);
}
void ssl_add_server_extra_chain_file(const char *file_name) {
  if (file_name) extra_chain_files.emplace_back(file_name);
}
void ssl_add_server_certificate_file(const char *file_name) {
  if (file_name) certificate_files.emplace_back(file_name);
}
void ssl_add_server_private_key_file(const char *file_name) {
  if (file_name) private_key_files.emplace_back(file_name);
}
void ssl_set_context_hook(void (*hook)()) { context_hook = hook; }
void ssl_set_static_certificate(const char *pem_text) { static_certificate_text = pem_text; }
void ssl_set_static_private_key(const char *pem_text) { static_private_key_text = pem_text; }

void ssl_set_password_callback(pem_password_cb *callback) {
  if (!base_started) {
    notify_ssl("Core SSL error, base startup not yet complete.()", NOTIFY_SANITY);
    std::exit(1);
  }
  // Stored for a context still to be made, and applied directly to one that already exists.
  password_callback = callback;
  if (context) SSL_CTX_set_default_passwd_cb(context, callback);
}

void ssl_free_static_credentials() {
  // Both free functions accept null, and the pointers are cleared, so calling this twice or with
  // nothing loaded does nothing.
  X509_free(static_certificate);
  static_certificate = nullptr;
  EVP_PKEY_free(static_private_key);
  static_private_key = nullptr;
}

// Call it straight after the failed TLS call on the same thread: it reads that thread's error
// queue and errno, which other calls may change.
int ssl_error_kind(SSL *ssl, int result, int *unexpected_eof) {
  int kind = SSL_get_error(ssl, result);
  int eof = 0;
  // Only peeked at, so that any other error stays queued for ssl_error_text to report.
  if (kind == SSL_ERROR_SSL && ERR_GET_REASON(ERR_peek_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING) {
    ERR_get_error();
    kind = SSL_ERROR_SYSCALL;
    // nonblocking_read tests errno to tell this end of stream from a real system error, and a
    // leftover value would turn it into a reset.
    errno = 0;
    eof = 1;
  } else if (kind == SSL_ERROR_SYSCALL && result == 0) {
    eof = 1;
  }
  if (unexpected_eof) *unexpected_eof = eof;
  return kind;
}

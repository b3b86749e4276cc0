// The one TLS context of the process, from which every TLS connection object is made: the game
// connection's socket and the updater's blocking socket (client role), and accepted connections
// (server role).
//
// What TLS checks: nothing about the peer. No verification mode is set, no trusted certificates
// are loaded, no host name is checked or sent; the peer is authenticated above TLS by the RPC
// channel's RSA handshake. The only restriction is the cipher list SSL_CIPHER_LIST.
//
// init_ssl runs on the main thread during start-up, before any other thread uses TLS; afterwards
// the context is only read and connection objects may be made from it on any thread.
#pragma once

#include <openssl/ssl.h>

// The cipher list of the context and of every connection object that resets its own.
extern const char *const SSL_CIPHER_LIST;

// Sets up the TLS library and the context once per process. 1 when the context is ready, 0 when it
// could not be made. The result is kept: every later call returns it again (a call after a failed
// one reports the stored failure again and returns 0; there is never a half-made context).
// Each failure is reported twice at hardfail (module vesk_ssl): our text, then the library's.
int init_ssl();
// The text of the failure that made init_ssl return 0; empty when it has not failed.
const char *init_ssl_failure_text();
// The context, or null before a successful init_ssl.
SSL_CTX *ssl_context();
// A new connection object from the context, or null when there is no context or it cannot be made.
// The caller owns it (SSL_free).
SSL *ssl_new_connection();

// Reports the text at hardfail, then the oldest queued TLS library error.
void ssl_report_error(const char *text);
// Renders the oldest queued TLS library error (removing it) into the buffer; "no error" when the
// queue is empty. Never writes more than size bytes.
void ssl_error_text(char *buffer, int size);

// Initialises the TLS library itself, once; its state is kept through the process's exit.
void ssl_base_startup();
int ssl_base_started();

// Server-role configuration, read by init_ssl; none is used by the client. Names are copied; null
// names are ignored. Each list is loaded in the order of its entries, the first failure ends
// init_ssl with 0.
void ssl_add_server_certificate_chain_file(const char *file_name);
void ssl_add_server_extra_chain_file(const char *file_name);
void ssl_add_server_certificate_file(const char *file_name);
void ssl_add_server_private_key_file(const char *file_name);
// Called by init_ssl with the new context, after the cipher list.
void ssl_set_context_hook(void (*hook)());
// PEM texts of a certificate and a private key, kept by reference (the caller keeps them alive).
void ssl_set_static_certificate(const char *pem_text);
void ssl_set_static_private_key(const char *pem_text);
// Sets the context's default PEM password callback. Only valid after ssl_base_startup: before it,
// reports "Core SSL error, base startup not yet complete.()" and ends the process with code 1.
void ssl_set_password_callback(pem_password_cb *callback);
// Frees the certificate and key objects read from the static texts.
void ssl_free_static_credentials();

// SSL_get_error, with OpenSSL 3's report of a peer that closed without close_notify
// (SSL_ERROR_SSL, "unexpected eof while reading") given as the older form of the same event,
// SSL_ERROR_SYSCALL with no system error (errno is then 0). Sets *unexpected_eof (when given) to
// 1 in that case, else 0.
int ssl_error_kind(SSL *ssl, int result, int *unexpected_eof = nullptr);

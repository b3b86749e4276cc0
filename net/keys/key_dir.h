// Where the program's keys live. Keys and their pass phrases are not compiled into the program:
// they are read from files in the key directory, which is QUELLMOOR_KEY_DIR when that is set
// (a relative one is relative to the folder the program was started from, whatever the working
// directory is later, and refused when that folder cannot be read: deleted, or its path longer
// than the system takes), else the first of "data/keys", "../data/keys", "../../data/keys" and
// "../share/quellmoor/keys" (relative to the directory of the running program) that exists.
//
// Files of the key directory (the key tool writes them):
//   authority.uk1, authority.pass   base64 ":uk1:" envelope of the authority's public key text
//                                   (with its NUL), and the envelope's pass phrase
//   client.uk1, client.pass         the same for the client identity key's private key text
//   server.uk1, server.pass         the same for the server key (test server and demos)
//   server_name                     the key name a client accepts for the server; without the
//                                   file, VESK_DEFAULT_SERVER_KEY_NAME
// A pass phrase file and server_name hold one line, and an envelope file holds its envelope on
// its first line: each is read by the rule of key_envelope.h (no line end, no blanks after the
// text), as the key tool reads it.
// Each of them has to be a regular file (or a symbolic link to one) of at most
// VESK_KEY_FILE_MAX_BYTES: anything else in its place (a named pipe, a device, a socket, a
// directory) cannot be read, as a missing file cannot, and the error names the file and the
// reason. Such a file is refused without being opened; one swapped in between that check and the
// open is opened, without blocking, and never read.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "foundation/string_buffer.h"

class tolm;

constexpr const char *VESK_KEY_DIR_ENV = "QUELLMOOR_KEY_DIR";
constexpr const char *VESK_DEFAULT_SERVER_KEY_NAME = "quellmoor-dev-server";
constexpr const char *VESK_AUTHORITY_KEY_FILE = "authority.uk1";
constexpr const char *VESK_AUTHORITY_PASS_FILE = "authority.pass";
constexpr const char *VESK_CLIENT_KEY_FILE = "client.uk1";
constexpr const char *VESK_CLIENT_PASS_FILE = "client.pass";
constexpr const char *VESK_SERVER_KEY_FILE = "server.uk1";
constexpr const char *VESK_SERVER_PASS_FILE = "server.pass";
constexpr const char *VESK_SERVER_NAME_FILE = "server_name";
// No key file comes anywhere near this; a larger one is refused.
constexpr size_t VESK_KEY_FILE_MAX_BYTES = size_t(1) << 20;

// The key directory, without a trailing '/'. 1 found, 0 with the reason in error: for
// QUELLMOOR_KEY_DIR "key directory named by QUELLMOOR_KEY_DIR does not exist: PATH", "... cannot
// be used: PATH: " and the system's reason (not a directory, permission denied, ...), or "... is
// relative to a start folder that cannot be read (REASON): VALUE". In these and every error text
// below, a path or value is shown as vesk_shown_path shows it, so that a vesk_fixed_string holds
// the whole text, the reason after the path included, however long the path is.
int vesk_key_dir(vesk_string_buffer &out, vesk_string_buffer &error);
// Full path of a file in the key directory, whole (it may be longer than the system takes). 1, or 0
// with the reason in error.
int vesk_key_dir_path(const char *file_name, std::string &out, vesk_string_buffer &error);
// The first line of a file of the key directory, by the rule of key_envelope.h. 1 read, 0 with
// the reason.
int vesk_key_dir_read_line(const char *file_name, vesk_string_buffer &out,
                           vesk_string_buffer &error);
// Reads an envelope file of the key directory by the rule of key_envelope.h, which the key tool
// follows too: 1 and the envelope's bytes in out, or 0 with the reason (out empty).
int vesk_key_dir_read_envelope(const char *file_name, std::vector<unsigned char> &out,
                               vesk_string_buffer &error);
// Opens an envelope file with the pass phrase of its pass file and imports the private key
// text it holds: a new key object the caller owns, or null with the reason in error.
tolm *vesk_key_dir_load_private_key(const char *key_file, const char *pass_file,
                                    vesk_string_buffer &error);
// The client identity key and the server key of the key directory.
tolm *vesk_load_client_identity_key(vesk_string_buffer &error);
tolm *vesk_load_server_key(vesk_string_buffer &error);
// The server key name a client accepts: the server_name file, else the default, with a warning
// (fwarn) that says why: no key directory (with the reason vesk_key_dir gives), no server_name
// (nothing by that name in the key directory), an empty one, or the file and the reason it cannot
// be read (a state that cannot be looked at included). A warning is given once, and again only when its text changes.
void vesk_expected_server_name(vesk_string_buffer &out);

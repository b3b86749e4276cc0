// The test game server: listens on loopback, completes TLS and the RPC handshake as the server
// side of the library's RPC socket, records every packet it receives, answers pings, and plays a
// session script to each authenticated client. Fault modes make it misbehave in one chosen way.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "session_script.h"

class tolm;

// What the server does wrong on purpose.
enum test_server_fault {
  FAULT_NONE,
  FAULT_IGNORE_PINGS,      // never answers "rpc/ping"
  FAULT_UNSIGNED_KEY,      // presents a key no authority signed
  FAULT_CLIENT_KEY,        // presents the client's own key
  FAULT_NOAUTH,            // accepts the connection with the unauthenticated protocol
  FAULT_WRONG_TYPE,        // after the handshake, a packet whose payload type name is wrong
  FAULT_UNKNOWN_SERVICE,   // after the handshake, a packet on a service nobody serves
  FAULT_CORRUPT_BLOCK,     // after the handshake, one block with a damaged byte
  FAULT_CLOSE_ABRUPTLY,    // after the handshake, the connection is cut without a TLS close
};

struct test_server_options {
  int port = 0;                 // 0: any free port
  std::string port_file;        // where the chosen port is written once listening
  std::string record_file;      // empty: standard output
  std::string script_file;      // empty: no steps
  test_server_fault fault = FAULT_NONE;
  int once = 0;                 // exit after the first connection has ended
  double max_seconds = 600;     // the server stops by itself after this long
  double record_delay = 0;      // each record line is written this many seconds late
};

// The fault of a command-line name ("ignore-pings", ...); 0 when unknown.
int test_server_fault_by_name(const char *name, test_server_fault *fault);

// Runs the server until it stops (once, max_seconds, SIGTERM). The process's exit code.
int run_test_server(const test_server_options &options);

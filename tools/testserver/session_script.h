// The test server's session script: a plain text file of steps, played in order to each client
// once its channel is authenticated. One step a line; blank lines and lines starting with '#'
// are skipped.
//
//   wait SECONDS                 pause (decimals allowed)
//   text TEXT                    game text on "text_block": the rest of the line after one
//                                blank, with C escapes (\n \r \t \\ \e for ESC, \xHH), so tags,
//                                telnet codes and ANSI colour can be written
//   await TEXT                   pause until the client sends TEXT (written as for "text") on
//                                "text_block": a test holds the script there until it has seen
//                                what it waits for, then types the line into the client
//   send SERVICE [FIELD=VALUE]   a message of one of the game's services, fields by name;
//                                VALUE may be quoted ("a b"), texts take C escapes, lists of
//                                numbers are comma-separated (exp_permille=1000,250)
//   raw SERVICE TYPE HEX         a payload of hex bytes with any type name on any service
//   note TEXT                    writes "# TEXT" into the record when the script gets there, so
//                                that a test can tell how far the session has come
//   close                        an orderly close of the connection
//   drop                         an abrupt close (no TLS close, no queued output)
#pragma once

#include <string>
#include <vector>

struct script_step {
  enum step_kind { WAIT, SEND, AWAIT, NOTE, CLOSE, DROP };
  step_kind kind = WAIT;
  double seconds = 0;
  std::string service;
  std::string type;
  // SEND: the bytes sent. AWAIT: the bytes of the awaited message, encoded as a SEND's. NOTE:
  // the text written into the record.
  std::string payload;
  int line = 0;
};

// 1 with the steps, or 0 with "line N: reason" in error.
int parse_session_script(const std::string &text, std::vector<script_step> &steps,
                         std::string &error);
// Reads and parses a script file.
int load_session_script(const char *path, std::vector<script_step> &steps, std::string &error);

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
//   await-any-case TEXT          as await, but letters match in either case ("ana" for "Ana")
//   answer TEXT                  from here on, whenever the client sends TEXT (as for "await"),
//   ...                          play the steps that follow up to "end" (text, send, raw, note,
//   end                          close and drop only: a game's answer that ends the session, a
//                                log-off, ends with close); answer lines in a row share the
//                                steps. A later answer to the same TEXT replaces the earlier one.
//                                A line that the script's pending await takes is not answered; a
//                                line answered is not kept for a later await. Once an answer has
//                                closed the connection nothing more is played or answered.
//   otherwise                    from here on, whenever the client sends a line of text that
//   ...                          neither the pending await nor an answer takes, play the steps
//   end                          that follow up to "end" (as an answer's); a later otherwise
//                                replaces it, and one with no steps ends it
//   send SERVICE [FIELD=VALUE]   a message of one of the game's services, fields by name;
//                                VALUE may be quoted ("a b"), texts take C escapes, lists of
//                                numbers are comma-separated (exp_permille=1000,250)
//   raw SERVICE TYPE HEX         a payload of hex bytes with any type name on any service
//   hold                         pause until the server gets SIGUSR1: a test moves the session
//                                on at a moment of its own (each signal lets one hold go on, at
//                                once or when a session gets to one later)
//   note TEXT                    writes "# TEXT" into the record when the script gets there, so
//                                that a test can tell how far the session has come
//   close                        an orderly close of the connection
//   drop                         an abrupt close (no TLS close, no queued output)
#pragma once

#include <string>
#include <vector>

struct script_step {
  enum step_kind { WAIT, SEND, AWAIT, NOTE, ANSWER, CLOSE, DROP, HOLD, OTHERWISE };
  step_kind kind = WAIT;
  double seconds = 0;
  std::string service;
  std::string type;
  // SEND: the bytes sent. AWAIT: the bytes of the awaited message, encoded as a SEND's. NOTE:
  // the text written into the record.
  std::string payload;
  // AWAIT: letters match in either case.
  bool any_case = false;
  // ANSWER: the messages answered (each as an AWAIT's payload), and the steps that answer them
  // (OTHERWISE: the steps alone).
  std::vector<std::string> answered;
  std::vector<script_step> answer;
  int line = 0;
};

// 1 with the steps, or 0 with "line N: reason" in error.
int parse_session_script(const std::string &text, std::vector<script_step> &steps,
                         std::string &error);
// Reads and parses a script file.
int load_session_script(const char *path, std::vector<script_step> &steps, std::string &error);

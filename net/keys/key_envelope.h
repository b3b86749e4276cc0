// A key file's envelope opened with the reason it does not open, as far as that can be known.
// The envelope's check cannot tell a wrong pass phrase from damaged data: both fail it alike, and
// the reason says so. Text that is no envelope at all (not base64, or too short to hold one) is
// told apart before the check.
#pragma once

#include <string>

class vesk_string_buffer;

// Opens the base64 ":uk1:" envelope text of a key file (its first line, as written: the
// standard alphabet, then at most two '=', nothing else) with the pass phrase, for a payload of
// at most TOLM_MAX_TEXT_FIELD bytes, the most a key object opens. 1 and the payload in out; 0
// with the reason set in reason (out empty then). Pure; any thread.
int vesk_key_open_envelope_text(const std::string &text, const char *pass_phrase, std::string &out,
                                vesk_string_buffer &reason);

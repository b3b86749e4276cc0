// A key file's envelope read, and opened, with the reason it does not open, as far as that can be
// known. The key tool and the programs read envelope files (and the first line of pass files)
// through this one reader, so that a file one of them takes the other takes as well.
//
// An envelope file holds the base64 ":uk1:" envelope on its first line, as the key tool writes it:
// the standard alphabet, then at most two '='. The line's end (a line feed, or a carriage return
// before one) and blanks (spaces, tabs) after the text, which an editor may leave, are not part of
// the envelope; nor is anything on later lines. Anything else on the line (a blank inside or
// before the text, any other character) makes it no envelope. The envelope holds at least its
// overhead and one byte (a key text's NUL), and at most the overhead and TOLM_MAX_TEXT_FIELD
// bytes, the most a key object opens.
//
// The envelope's check cannot tell a wrong pass phrase from damaged data: both fail it alike, and
// the reason says so. Text that is no envelope at all is told apart before the check.
#pragma once

#include <string>
#include <vector>

class vesk_string_buffer;

// The first line of a key file's whole text, as every key file is read: up to its first line end
// (a line feed or a carriage return), without the blanks (spaces, tabs) an editor may leave after
// the text. An envelope file's envelope, a pass file's pass phrase and the key directory's
// server_name are this line, for the key tool and the programs alike. Pure; any thread.
std::string vesk_key_file_first_line(const std::string &file_text);

// The envelope of an envelope file's whole text, under the rule above. 1 and the envelope's
// bytes in envelope; 0 with the reason set in reason (envelope empty then). Pure; any thread.
int vesk_key_decode_envelope_file(const std::string &file_text,
                                  std::vector<unsigned char> &envelope, vesk_string_buffer &reason);

// Opens the envelope of an envelope file's whole text with the pass phrase. 1 and the payload in
// out; 0 with the reason set in reason (out empty then). Pure; any thread.
int vesk_key_open_envelope_text(const std::string &file_text, const char *pass_phrase,
                                std::string &out, vesk_string_buffer &reason);

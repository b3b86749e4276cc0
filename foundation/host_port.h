// Where a program is pointed at a server by an environment variable holding "host" or
// "host:port". A host is a host name or an IPv4 address: at most HOST_NAME_MAX_LENGTH
// characters, each a letter, a digit, '-', '.' or '_'. A port is a whole number from 1 to
// HOST_PORT_MAX written in decimal digits alone. A value that is anything else names no server:
// it is refused as a whole, never cut or completed with a default, so that a mistyped value can
// never lead to a connection to some other host or port.
#pragma once

class vesk_string_buffer;

constexpr int HOST_PORT_MAX = 65535;
constexpr int HOST_NAME_MAX_LENGTH = 253;
// Room for the longest host and its NUL.
constexpr int HOST_TEXT_SIZE = HOST_NAME_MAX_LENGTH + 1;
// Room for the longest "host:port" and its NUL.
constexpr int HOST_AUTHORITY_SIZE = HOST_NAME_MAX_LENGTH + 7;

// 1 with *port set when text is a whole number from 1 to HOST_PORT_MAX in decimal digits and
// nothing else (no sign, no blank); 0 (and *port untouched) otherwise.
int port_from_text(const char *text, int *port);

// Splits "host" or "host:port" (the port after the last ':'). 1 with the host in host_out and,
// when the text names a port, *port set. 0 with what is wrong appended to why (host_out empty,
// *port untouched): a null or empty host, a host of more than HOST_NAME_MAX_LENGTH characters
// or one that does not fit host_size - 1 characters, a character no host name holds, a port
// that is not a whole number from 1 to HOST_PORT_MAX.
int parse_host_value(const char *text, char *host_out, int host_size, int *port,
                     vesk_string_buffer &why);

// The host value of the variable, or fallback when the variable is unset or empty, split as
// parse_host_value does. A refused value leaves host_out empty and *port untouched and returns
// 0: it is reported once (a changed value again) as a warning in the log and on standard error
// that names the variable, its value and what is wrong. The same text is appended to refusal
// (when given) at every refusal, for a window that shows it where the player looks. Any thread.
int host_and_port_from_environment(const char *variable, const char *fallback, char *host_out,
                                   int host_size, int *port,
                                   vesk_string_buffer *refusal = nullptr);

// Where a program is pointed at a server by an environment variable holding "host" or
// "host:port".
#pragma once

constexpr int HOST_PORT_MAX = 65535;

// 1 with *port set when text is a whole number from 1 to HOST_PORT_MAX and nothing else; 0
// (and *port untouched) otherwise.
int port_from_text(const char *text, int *port);

// The host of the variable's text, or of fallback when the variable is unset or empty, cut to
// host_size - 1 characters, into host_out. A port after the last ':' that is a whole number from
// 1 to HOST_PORT_MAX replaces *port; without one, or with anything else, *port is kept.
void host_and_port_from_environment(const char *variable, const char *fallback, char *host_out,
                                    int host_size, int *port);

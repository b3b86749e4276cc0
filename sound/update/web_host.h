// The game's web host: the one host that serves the game's web site and the soundpack over
// plain HTTP. Built in: "www.quellmoor.net" on port 80; QUELLMOOR_WEB_HOST ("host" or
// "host:port") names another, for the soundpack updater, the background's link and the web-site
// menu items alike. The host travels as one authority text ("host", or "host:port" for another
// port): the updater's server, the request's "Host:" line, the link's text and the host part of
// every web-site address.
#pragma once

constexpr const char *WEB_HOST_DEFAULT = "www.quellmoor.net";
constexpr int WEB_PORT_DEFAULT = 80;
constexpr const char *WEB_HOST_ENV = "QUELLMOOR_WEB_HOST";

// Splits QUELLMOOR_WEB_HOST (or the built-in host) into host and port (foundation/host_port.h);
// *port is set only when the text names one. 0 for a value that names no server (warned of
// once): host_out is empty then, and there is no web host to connect to or link to.
int web_host_from_environment(char *host_out, int host_size, int *port);
// The authority text of QUELLMOOR_WEB_HOST (or the built-in host) into out (size bytes;
// HOST_AUTHORITY_SIZE holds any). 0, with out empty, when there is no usable web host or the text
// does not fit.
int web_authority_from_environment(char *out, int size);
// Splits "host" or "host:port" into host (at most host_size - 1 characters) and port (80 when
// none is named), by the rules of a host value (foundation/host_port.h). 0 for a null text and
// for whatever those rules refuse.
int split_web_authority(const char *authority, char *host_out, int host_size, int *port);

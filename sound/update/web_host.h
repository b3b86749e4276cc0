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

// Splits QUELLMOOR_WEB_HOST (or the built-in host) into host and port. *port is set only when
// the text names one that is valid; host_out gets at most host_size - 1 characters.
void web_host_from_environment(char *host_out, int host_size, int *port);
// The authority text of QUELLMOOR_WEB_HOST (or the built-in host) into out (size bytes).
void web_authority_from_environment(char *out, int size);
// Splits "host" or "host:port" into host (at most host_size - 1 characters) and port (80 when
// none is named). 0 for a null or empty host, a port that is not a number from 1 to 65535, or a
// host that does not fit.
int split_web_authority(const char *authority, char *host_out, int host_size, int *port);

// Finds the web address under a click in a line of chat text. The rule is a heuristic tuned for
// prose: addresses with a scheme ("http://", "https://", "ftp://"), addresses beginning "www.",
// and bare host names with a short lower-case ending and an optional port; the punctuation
// that surrounds an address in a sentence is trimmed and unbalanced brackets end it.
//
// The address found is text from the network: it may hold shell metacharacters or begin with
// '-', and must only ever reach a browser as one argument (see vesk_http_fork). Pure functions.
#pragma once

class vesk_string_buffer;

// 1 when an address covers the 0-based position in line; the address is then appended to out
// and *first and *last (each when not null) hold its extent, both inclusive. 0 otherwise,
// leaving first and last untouched (out may hold the rejected text). The final test looks at
// out's whole text, so pass an empty buffer. A null line gives 0.
int find_url_at_position(vesk_string_buffer &out, const char *line, int position, int *first,
                         int *last);

// Characters '#' to '~' except the apostrophe, '*', '<', '>' and '`'.
int is_url_char(int c);

// 1 when text begins with exactly "http://", "https://" or "ftp://" (lower case).
int has_url_scheme(const char *text);

// 1 when address begins with "http://" or "https://", in any letter case.
int has_web_scheme(const char *address);
// 1 when the browser may be given address: it begins with "http://" or "https://" in any letter
// case, or it names no scheme at all (a host, "www.", a host and port such as "example.com:8080"),
// and is then taken as http. 0 for every other scheme ("ftp://", "file://", "mailto:",
// "javascript:", ...) and for a null address.
int is_web_address(const char *address);

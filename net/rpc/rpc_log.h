// Formatted diagnostics of the RPC layers, through the library hook. Texts are cut at 5999
// characters, like every text built in a fixed string.
#pragma once

#include <cstddef>

#if defined(__GNUC__)
#define RPC_PRINTF_LIKE(f, a) __attribute__((format(printf, f, a)))
#else
#define RPC_PRINTF_LIKE(f, a)
#endif

void rpc_notify(int level, int module_id, const char *format, ...) RPC_PRINTF_LIKE(3, 4);

// Appends text with every control character (and DEL, and bytes above 126) written as \xNN, so
// that names a peer supplies cannot forge log lines or terminal codes. Null appends "(null)".
// Gives the number of characters written into dest (always NUL-terminated, size > 0).
size_t rpc_escape_peer_text(char *dest, size_t size, const char *text);

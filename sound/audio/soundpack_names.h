// Names of sounds and music files arrive from the game server and become file paths: they must
// never reach outside the soundpack tree. A safe name is a relative path without a ".."
// component and without control characters.
#pragma once

class vesk_string_buffer;

// 1 when name may be used below the soundpack directory; 0 with the reason appended (an empty
// name, an absolute path, a ".." component, a control character, or too long).
int vesk_soundpack_name_is_safe(const char *name, vesk_string_buffer &reason);
// Appends name with control characters and bytes above 126 shown as \xNN, so a refused name
// can be logged without letting it forge log lines.
void vesk_soundpack_append_printable(vesk_string_buffer &out, const char *name);

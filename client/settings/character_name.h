// Character names from the server become settings file names: only names that are safe as a
// single file name in the configuration directory are used for that.
#pragma once

constexpr int kCharacterNameMax = 99;

// 1 when name is 1 to 99 characters, holds no '/', '\' or control character (below 32, or
// 127) and does not begin with '.'; else 0 with the reason in why (at least 64 bytes, may be
// null).
int character_name_is_safe(const char *name, char *why, int why_size);

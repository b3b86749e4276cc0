// Bounded copies of texts and ownership of heap texts (malloc/free).
#pragma once

#include <cstddef>

// Copies source with its NUL into at most size bytes of destination. 1 copied whole; 0 when
// refused (null destination, size < 1, null source: the destination becomes empty) or cut to
// size - 1 characters. Every refusal and cut is reported (sanity, module 100).
int safe_strcpy(char *destination, const char *source, int size);
// A heap copy (strdup), or null for a null text.
char *safe_strdup(const char *text);
// When both are not null, frees *text and sets it to null.
void free_and_null(char **text);
// Frees *text and stores a heap copy of the new text (null stays null).
void replace_string(char **text, const char *new_text);

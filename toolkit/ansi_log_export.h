// Saving an ANSI display's record as an HTML 4.01 page (colours as style classes of the default
// table) or as plain text. The caller opens and closes the file, and checks the stream for write
// errors.
#pragma once

#include <cstdio>

class vesk_ansi_interpreter;

// Both end the current run first, so everything received is written.
void write_html_log(vesk_ansi_interpreter &ansi, FILE *file);
void write_text_log(vesk_ansi_interpreter &ansi, FILE *file);

// The style class of a run: "white", "bred", "dcyan"... or "bogus" for an unknown code.
const char *render_get_html_color(int color_code, int attributes, char *out, int size);

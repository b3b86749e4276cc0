// A work file made anew at its name and written in place, such as a download that is renamed
// into place once it is whole: whatever file or link was at the name is removed first (a link
// is never followed, so nothing is written through it), and the new file is created there
// exclusively, so a link or a file that turns up meanwhile makes the open fail instead of being
// written through. The folder part of the path is an ordinary path: links in it are followed. A
// directory at the name is refused. Any thread may call.
#pragma once

#include <cstdio>

// The new, empty regular file at path, open for writing ("wb"), with the mode fopen gives (0666
// narrowed by the umask); or null with errno set.
FILE *vesk_open_fresh_file(const char *path);

// Starting other programs: the external web browser for the client, and the image check,
// fork-and-exec and exec-in-place of the server role (which the client never calls).
#pragma once

// The programs that can open a web page, looked up on PATH in this order: the browser, then the
// desktop's own opener (xdg-utils), which starts whatever browser the player chose.
constexpr const char *VESK_BROWSER_COMMANDS[] = {"chromium-browser", "xdg-open"};

// 1 exactly while vesk_http_fork is starting the browser. A SIGCHLD handler that reaps any
// child reads it: a failed waitpid meanwhile concerns the browser, not one of its own children.
extern int system_call_running;

// Opens the address in the external browser. The address comes from text the server sent, so
// no shell ever sees it: the first of VESK_BROWSER_COMMANDS that can be started is started
// directly (posix_spawnp) with the address as its one argument. Only web pages are opened: an
// address without a scheme gets "http://" in front; one with a scheme other than http or https
// (is_web_address, foundation/url_recognition.h: "ftp://", "file://", "mailto:", ...), one
// beginning with '-' (which the browser would take as an option), an empty one and a null one
// are refused.
// Returns as soon as the browser has been started (a background thread reaps it when it ends),
// so the caller's loop never stalls on the browser: 1 started; 0 refused, or none of the
// commands could be started (reported once, softfail, module 100, with the reason the last one
// gave).
int vesk_http_fork(const char *address);
// 1 when vesk_http_fork would start the browser with address (a web address, not beginning
// with '-', not empty); 0 for one it refuses.
int vesk_browser_takes_address(const char *address);

// 1 when the executable image cannot be opened or is 99 bytes or smaller; 0 when it looks
// usable.
int vesk_is_boot_file_bad(const char *path);

// Makes the image executable (0700) and starts it as a child in a new session with the
// argument vector (null-terminated). 1 in the parent (the child is not waited for); 0 on
// failure, reported.
int vesk_fork_exec(const char *path, char *const argv[]);

// Makes the image executable and replaces this process with it; returns only on failure.
void vesk_boot_exec(const char *path, char *const argv[]);

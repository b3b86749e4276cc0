// Reading a small file that has to be a regular file, such as a key or a pass phrase. A name
// that leads to a named pipe, a device, a socket or a directory is refused without being opened
// for reading: a pipe with no writer holds an open for reading until one comes, and a device or
// a socket can hold the read for ever, so such a file would stop the reader instead of failing.
//
// The name is looked at with stat first (a symbolic link to a regular file reads as the file),
// then opened without blocking and looked at again through the descriptor, so that a file put in
// place between the two is refused as well. Any thread may call.
#pragma once

#include <cstddef>
#include <string>

class vesk_string_buffer;

// The reason given for a name that leads to something other than a regular file.
constexpr const char *VESK_NOT_A_REGULAR_FILE = "not a regular file";

// The whole content of the regular file at path in out (what out held is replaced). 1 read;
// 0 with the reason set in reason (VESK_NOT_A_REGULAR_FILE, the system's text for a name that
// cannot be looked at, opened or read, or "larger than N bytes" for a file beyond max_bytes),
// out empty then. A null path gives 0. system_error, when given, is set to the errno behind a
// failure of the system (ENOENT: nothing by that name), 0 for a success or a refusal.
int vesk_read_regular_file(const char *path, size_t max_bytes, std::string &out,
                           vesk_string_buffer &reason, int *system_error = nullptr);

// Stands in for a full disk: while an instance lives, every temporary settings file (a name
// with ".tmp" in it) opened through vesk_fopen is /dev/full, which takes buffered writes and
// fails with ENOSPC when they reach it (at the flush or the close). Other files open normally.
#pragma once

#include <string>

class failing_file_seam {
 public:
  failing_file_seam();
  ~failing_file_seam();
  failing_file_seam(const failing_file_seam &) = delete;
  failing_file_seam &operator=(const failing_file_seam &) = delete;
};

// Number of entries in a directory (-1 when it cannot be read).
int count_files(const std::string &directory);

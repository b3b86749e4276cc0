// Stands in for a full disk: while an instance lives, every write of a file written whole
// (foundation/whole_file.h: the settings files, ...) fails with ENOSPC, as on a full disk, at
// the flush of its contents. Other files are written normally.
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

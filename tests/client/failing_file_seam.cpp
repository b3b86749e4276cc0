/*
 * Makes whole-file writes fail between an object's construction and destruction, and counts a
 * directory's entries, subfolders and hidden files included, but not "." and "..".
 */
#include "tests/client/failing_file_seam.h"

#include <dirent.h>

#include <cerrno>
#include <cstring>

#include "foundation/whole_file.h"

failing_file_seam::failing_file_seam() { vesk_whole_file::fail_writes_with(ENOSPC); }

failing_file_seam::~failing_file_seam() { vesk_whole_file::fail_writes_with(0); }

int count_files(const std::string &directory) {
  DIR *dir = opendir(directory.c_str());
  if (!dir) return -1;
  int count = 0;
  while (struct dirent *entry = readdir(dir))
    if (strcmp(entry->d_name, ".") && strcmp(entry->d_name, "..")) count++;
  closedir(dir);
  return count;
}

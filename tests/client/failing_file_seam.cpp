#include "tests/client/failing_file_seam.h"

#include <dirent.h>

#include <cstdio>
#include <cstring>

#include "foundation/tag_file.h"

namespace {

FILE *open_full_for_temporaries(const char *path, const char *mode) {
  if (!path || !mode) return nullptr;
  if (strstr(path, ".tmp") && mode[0] == 'w') return fopen("/dev/full", "wb");
  return fopen(path, mode);
}

}  // namespace

failing_file_seam::failing_file_seam() { vesk_set_fopen_hook(open_full_for_temporaries); }

failing_file_seam::~failing_file_seam() { vesk_set_fopen_hook(nullptr); }

int count_files(const std::string &directory) {
  DIR *dir = opendir(directory.c_str());
  if (!dir) return -1;
  int count = 0;
  while (struct dirent *entry = readdir(dir))
    if (strcmp(entry->d_name, ".") && strcmp(entry->d_name, "..")) count++;
  closedir(dir);
  return count;
}

/*
 * Lists a folder and reads or writes whole files with plain directory and stdio calls.
 */
#include "tests/support/folder_files.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

std::set<std::string> names_in(const std::string &folder) {
  std::set<std::string> names;
  if (DIR *d = opendir(folder.c_str())) {
    while (dirent *e = readdir(d))
      if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

std::string contents_of(const std::string &path) {
  std::string text;
  if (FILE *f = fopen(path.c_str(), "rb")) {
    char chunk[4096];
    // A 5000-byte file arrives as 4096 bytes, then 904; the 0 after that ends the loop.
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, f)) > 0;) text.append(chunk, n);
    fclose(f);
  }
  return text;
}

void put_file(const std::string &path, const std::string &text) {
  FILE *f = fopen(path.c_str(), "wb");
  // A failed ASSERT_NE returns here, before fwrite could get a null stream.
  ASSERT_NE(nullptr, f) << path;
  fwrite(text.data(), 1, text.size(), f);
  EXPECT_EQ(0, fclose(f)) << path;
}

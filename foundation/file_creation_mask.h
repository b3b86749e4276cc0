// The file-creation mask the programs run with, which the main-loop framework's start-up sets
// (net/server_main.h): no write for the group, nothing for others. What a program makes under it
// (a settings file, a copy of one) is known from it, whatever the mask was before the start-up.
#pragma once

#include <sys/types.h>

constexpr mode_t VESK_FILE_CREATION_MASK = 037;

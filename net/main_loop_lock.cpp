/*
 * Hands out one process-wide recursive mutex, made on first use.
 */
#include "net/main_loop_lock.h"

std::recursive_mutex &server_main_lock() {
  static auto *lock = new std::recursive_mutex;
  return *lock;
}

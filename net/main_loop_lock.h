// The lock of the main loop and of everything it drives (the socket world and every socket).
// Each pass holds it (net/server_main.h), and so does whoever calls into the sockets from outside
// a pass on the loop's thread (a typed line sent, a connect): the keeper, the one other thread
// that touches a connection, takes it before it does. Recursive, so a call made from inside a pass
// takes it again at no cost. Never destroyed: the keeper may still take it while the process
// exits.
#pragma once

#include <mutex>

std::recursive_mutex &server_main_lock();

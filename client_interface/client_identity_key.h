// The client's identity key, presented in every connection's RSA handshake. It is stored in the
// program as a scrambled envelope and opened with a pass phrase that is stored beside it.
#pragma once

class tolm;

// The key, made on first use and kept for the life of the process; null when it cannot be made
// (the next call tries again). The caller never frees it. GUI thread.
tolm *get_client_key();

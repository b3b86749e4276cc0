// The authority key: every peer key must carry its signature. Its public half is read from the
// key directory (see key_dir.h) on first use and kept for the life of the process.
// Main-loop thread only (no lock around the kept key).
#pragma once

class tolm;

// The kept authority key, importing it on the first call and after a failed one; null when the
// envelope cannot be read, opened or imported (logged).
tolm *get_authority_key();
// Forgets the kept key, so the next call imports again (tests switch key directories).
void free_authority_key();
// 1 when the authority key exists, key is not null and key carries a valid authority
// signature over its public (private) key.
int check_authority_public_signature(tolm *key);
int check_authority_private_signature(tolm *key);
// Server role: reads a private key file and requires the authority's private signature. The
// caller owns the key; null on failure (logged).
tolm *load_verified_private_key_file(const char *file_name, const char *pass_phrase);

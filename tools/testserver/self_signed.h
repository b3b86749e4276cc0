// A throwaway TLS identity for the test server: TLS authenticates nothing in this protocol (the
// RPC handshake does), but a TLS server still needs a certificate. Made fresh at every start.
#pragma once

#include <string>

// Fills PEM texts of a new RSA key and a self-signed certificate for it. 1, or 0 with the reason.
int make_self_signed_identity(std::string &certificate_pem, std::string &key_pem,
                              std::string &error);

/*
 * Generates an RSA key, builds a certificate around it, signs the certificate with that same key
 * and hands both back as PEM text through in-memory BIOs. Each OpenSSL object sits in a unique_ptr
 * with its own free function, so an early return releases what was made. The two PEM strings are
 * assigned only after all steps have succeeded.
 */
#include "self_signed.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>

namespace {

constexpr int IDENTITY_BITS = 2048;
constexpr long VALID_SECONDS = 7L * 24 * 3600;

std::string bio_text(BIO *bio) {
  char *data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  // The BIO keeps ownership of the bytes, so they are copied out before it is freed.
  return std::string(data, n > 0 ? n : 0);
}

}  // namespace

int make_self_signed_identity(std::string &certificate_pem, std::string &key_pem,
                              std::string &error) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_RSA_gen(IDENTITY_BITS),
                                                          EVP_PKEY_free);
  std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
  if (!key || !cert) {
    error = "cannot make a key or certificate";
    return 0;
  }
  // X.509 counts versions from zero: 2 means version 3.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  // Valid from an hour ago, so a peer whose clock runs a little behind still accepts it.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), VALID_SECONDS);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME *name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char *>("quellmoor-testserver"), -1,
                             -1, 0);
  // Issuer equals subject, as in any self-signed certificate; fields must be set before X509_sign,
  // whose signature covers them.
  X509_set_issuer_name(cert.get(), name);
  if (!X509_sign(cert.get(), key.get(), EVP_sha256())) {
    error = "cannot sign the certificate";
    return 0;
  }
  std::unique_ptr<BIO, decltype(&BIO_free)> cert_bio(BIO_new(BIO_s_mem()), BIO_free);
  std::unique_ptr<BIO, decltype(&BIO_free)> key_bio(BIO_new(BIO_s_mem()), BIO_free);
  if (!PEM_write_bio_X509(cert_bio.get(), cert.get()) ||
      !PEM_write_bio_PrivateKey(key_bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr)) {
    error = "cannot write PEM texts";
    return 0;
  }
  certificate_pem = bio_text(cert_bio.get());
  key_pem = bio_text(key_bio.get());
  return 1;
}

/*
 * Holds one RSA key with its name, fingerprint and signature lists, and turns it to and from DER,
 * key text and encrypted envelopes. Each import narrows to the next: an envelope opens to a key
 * text, the text yields DER, and import_der alone checks the numbers and stores the key. Signing
 * and verifying both rebuild the same signed text from the key's current name, fingerprint and
 * DER, so a change to one of these voids the signatures made before it. Exports append to the
 * caller's buffer and may leave part of a text there on failure, so the return value must be
 * looked at first.
 */
#include "net/keys/tolm.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "foundation/base64.h"
#include "foundation/library_notify.h"
#include "foundation/number_parse.h"
#include "foundation/sha256.h"
#include "foundation/trivial_crypt.h"
#include "foundation/words.h"

namespace {
constexpr int kModule = NOTIFY_MODULE_VESK_RSALIB;

void note(const char *text, int level = NOTIFY_SANITY) {
  app_hook_library_notify(text, level, kModule);
}

// The copy comes from malloc because the setters and the destructor release it with free. Null
// stays null, and a failed allocation looks the same as an unset text.
char *dup_text(const char *text) {
  if (!text) return nullptr;
  size_t n = strlen(text);
  char *copy = static_cast<char *>(malloc(n + 1));
  if (copy) memcpy(copy, text, n + 1);
  return copy;
}

// One ':'-separated field of a key text. Fields longer than the limit are cut.
struct field_reader {
  // Cursor into the caller's text, which is not copied and has to outlive the reader.
  const char *p;
  std::string field;
  // Tells "a:" from "a": both give the field "a" and then at_end, but only the first had its
  // separator. import_text needs this to see whether another field was promised.
  bool ended_by_colon = false;

  explicit field_reader(const char *text) : p(text) {}
  bool at_end() const { return !*p; }
  // A field over the limit is cut, yet the cursor still runs to its colon, so the fields after it
  // keep their places. "0:k1::" gives "0", "k1" and an empty field, each ended by a colon, and
  // then at_end.
  void next() {
    field.clear();
    ended_by_colon = false;
    while (*p && *p != ':') {
      if (field.size() < size_t(TOLM_MAX_TEXT_FIELD - 1)) field.push_back(*p);
      p++;
    }
    if (*p == ':') {
      ended_by_colon = true;
      p++;
    }
  }
};

using pkey_ctx_ptr = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;

// The null arguments select OpenSSL's default library context and no property query. The result
// can hold null, which the callers test before use.
pkey_ctx_ptr make_ctx(EVP_PKEY *key) {
  return pkey_ctx_ptr(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr), &EVP_PKEY_CTX_free);
}

using bn_ptr = std::unique_ptr<BIGNUM, decltype(&BN_free)>;

// With value null on entry, OpenSSL allocates the number and the caller owns it. A number the key
// lacks leaves it null, and private_numbers_agree takes that as a refusal.
bn_ptr key_number(const EVP_PKEY *key, const char *name) {
  BIGNUM *value = nullptr;
  EVP_PKEY_get_bn_param(key, name, &value);
  return bn_ptr(value, &BN_free);
}

// The consistency of a private key's numbers: n = p q, d e = 1 modulo p - 1 and q - 1, and the
// CRT values d mod (p - 1), d mod (q - 1) and q^-1 mod p. OpenSSL's own pairwise check also
// tests p and q for primality, which costs tens of milliseconds of every start for a key that
// only ever comes from our own key files; a damaged or mismatched key fails these equations.
bool private_numbers_agree(const EVP_PKEY *key) {
  bn_ptr n = key_number(key, OSSL_PKEY_PARAM_RSA_N), e = key_number(key, OSSL_PKEY_PARAM_RSA_E),
         d = key_number(key, OSSL_PKEY_PARAM_RSA_D),
         p = key_number(key, OSSL_PKEY_PARAM_RSA_FACTOR1),
         q = key_number(key, OSSL_PKEY_PARAM_RSA_FACTOR2),
         dmp1 = key_number(key, OSSL_PKEY_PARAM_RSA_EXPONENT1),
         dmq1 = key_number(key, OSSL_PKEY_PARAM_RSA_EXPONENT2),
         iqmp = key_number(key, OSSL_PKEY_PARAM_RSA_COEFFICIENT1);
  if (!n || !e || !d || !p || !q || !dmp1 || !dmq1 || !iqmp) return false;
  std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), &BN_CTX_free);
  bn_ptr t(BN_new(), &BN_free), pm1(BN_dup(p.get()), &BN_free), qm1(BN_dup(q.get()), &BN_free);
  // p - 1 and q - 1 become moduli below, so a factor of 1, which would make a modulus of zero, is
  // refused here.
  if (!ctx || !t || !pm1 || !qm1 || !BN_sub_word(pm1.get(), 1) || !BN_sub_word(qm1.get(), 1) ||
      BN_is_zero(pm1.get()) || BN_is_zero(qm1.get()))
    return false;
  // Both helpers write their result into the shared t, so a result has to be compared before the
  // next call. A library call that fails counts as numbers that disagree.
  auto is_one = [&](const BIGNUM *a, const BIGNUM *b, const BIGNUM *m) {
    return BN_mod_mul(t.get(), a, b, m, ctx.get()) && BN_is_one(t.get());
  };
  auto is_residue = [&](const BIGNUM *value, const BIGNUM *m, const BIGNUM *expected) {
    return BN_nnmod(t.get(), value, m, ctx.get()) && BN_cmp(t.get(), expected) == 0;
  };
  // Worked through with p = 11, q = 5, n = 55, e = 3, d = 7: 7 * 3 = 21 is 1 modulo 10 and modulo
  // 4, d gives the CRT values 7 and 3, and the coefficient is 9, as 9 * 5 = 45 is 1 modulo 11.
  return BN_mul(t.get(), p.get(), q.get(), ctx.get()) && BN_cmp(t.get(), n.get()) == 0 &&
         is_one(d.get(), e.get(), pm1.get()) && is_one(d.get(), e.get(), qm1.get()) &&
         is_residue(d.get(), pm1.get(), dmp1.get()) && is_residue(d.get(), qm1.get(), dmq1.get()) &&
         is_one(iqmp.get(), q.get(), p.get());
}

// With der null, OpenSSL allocates the output itself, so it is copied into the string and then
// released with OPENSSL_free. An empty string stands for every failure, a missing key included.
std::string der_of(EVP_PKEY *key, int is_private) {
  if (!key) return std::string();
  unsigned char *der = nullptr;
  int n = is_private ? i2d_PrivateKey(key, &der) : i2d_PublicKey(key, &der);
  if (n <= 0 || !der) return std::string();
  std::string out(reinterpret_cast<char *>(der), size_t(n));
  OPENSSL_free(der);
  return out;
}
}  // namespace

tolm::tolm(const char *name_in) { name = dup_text(name_in); }

tolm::~tolm() {
  free(name);
  free(fprint);
  EVP_PKEY_free(rsa_key);
}

// The old name is freed before the new one is copied, so text must not point into this object's
// own name. set_fprint has the same rule.
void tolm::set_name(const char *text) {
  free(name);
  name = dup_text(text);
}

void tolm::set_fprint(const char *text) {
  free(fprint);
  fprint = dup_text(text);
}

int tolm::signature_size() const { return rsa_key ? EVP_PKEY_get_size(rsa_key) : 0; }

std::string tolm::public_der() const { return der_of(rsa_key, 0); }
// The flag is tested first so that a public-only key gives an empty string without asking OpenSSL
// for a private half.
std::string tolm::private_der() const { return has_private ? der_of(rsa_key, 1) : std::string(); }

// The one place where outside bytes become rsa_key. The key is parsed into a local and stored only
// after all checks, so a refused import leaves the object's key and flags as they were; op merely
// prefixes the log lines.
int tolm::import_der(const unsigned char *der, int length, int is_private, const char *op) {
  std::string text;
  if (rsa_key) {
    note((std::string(op) + ", no rk").c_str());
    return 0;
  }
  if (!der || length <= 0) {
    note((std::string(op) + ", fail").c_str());
    return 0;
  }
  // The parser moves p past what it consumed, so the start stays in der. Bytes left over are
  // refused: 270 bytes of key in a buffer given as 272 long fail the comparison below.
  const unsigned char *p = der;
  EVP_PKEY *key = is_private ? d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &p, length)
                             : d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, length);
  if (!key || p != der + length) {
    EVP_PKEY_free(key);
    note((std::string(op) + ", fail").c_str());
    return 0;
  }
  // The classic RSA key check refuses keys without their private half: every key gets the
  // public-key check, a private one also the agreement of its private numbers.
  pkey_ctx_ptr ctx = make_ctx(key);
  int ok = ctx && EVP_PKEY_public_check(ctx.get()) == 1 &&
           (!is_private || private_numbers_agree(key));
  if (!ok) {
    note((std::string(op) + ", sanity check failed?").c_str());
    EVP_PKEY_free(key);
    return 0;
  }
  // Ownership passes to the object here and the destructor frees the key. A private key also sets
  // has_public, since it contains the public numbers.
  rsa_key = key;
  has_public = 1;
  if (is_private) has_private = 1;
  return 1;
}

int tolm::import(const unsigned char *der, int length) {
  return import_der(der, length, 0, "tolm::import");
}

int tolm::importv(const unsigned char *der, int length) {
  return import_der(der, length, 1, "tolm::importv");
}

// Reads version, name, fingerprint and DER in that order, then the signature entries. Name and
// fingerprint are set before the DER is checked, so a failed import can leave them changed with no
// key behind them. A bad public text is logged at a different level from a bad private one.
int tolm::import_text(const char *text, int is_private) {
  const char *op = is_private ? "tolm::ivkt, " : "tolm::ipkt, ";
  const int level = is_private ? NOTIFY_SANITY : NOTIFY_PERR;
  auto fail = [&](const char *what) {
    note((std::string(op) + what).c_str(), level);
    return 0;
  };
  if (!text) return fail("null string 0?");
  field_reader r(text);
  r.next();
  int version = 0;
  if (!parse_int(r.field.c_str(), &version)) return fail("no version?");
  if (version != TOLM_KEY_TEXT_VERSION) return fail("bad version?");
  if (!r.ended_by_colon) return fail("null string 1?");
  r.next();
  set_name(r.field.c_str());
  if (!r.ended_by_colon) return fail("null string 2?");
  r.next();
  set_fprint(r.field.c_str());
  if (!r.ended_by_colon) return fail("null string 3?");
  r.next();
  std::unique_ptr<unsigned char[]> der(new unsigned char[TOLM_MAX_DER_BYTES]);
  int der_length = base64_decode(der.get(), TOLM_MAX_DER_BYTES, r.field.c_str());
  if (der_length < 1) return fail("bad b4 tag?");
  if (!(is_private ? importv(der.get(), der_length) : import(der.get(), der_length)))
    return fail("bad b4 data?");
  // A text may stop right after the DER; it then has no signatures and is still complete.
  if (!r.ended_by_colon) return 1;
  // Entries go to the public list until an empty field moves a private text on to the private one.
  // After the DER, "A:B::C:" puts A and B in the public list and C in the private list; in a
  // public text the same empty field ends the reading, and C is ignored.
  std::vector<std::string> *list = &public_signatures;
  while (!r.at_end()) {
    r.next();
    if (!r.field.empty()) {
      list->push_back(r.field);
      continue;
    }
    // An empty field ends the list; in a private key text an empty field between colons
    // separates the public signatures from the private ones.
    if (is_private && list == &public_signatures && r.ended_by_colon) {
      list = &private_signatures;
      continue;
    }
    break;
  }
  return 1;
}

int tolm::ipkt(const char *text) { return import_text(text, 0); }
int tolm::ivkt(const char *text) { return import_text(text, 1); }

int tolm::import_envelope(const unsigned char *envelope, int length, const char *pass_phrase,
                          int is_private) {
  const char *op = is_private ? "tolm::importv2, " : "tolm::import2, ";
  if (rsa_key) {
    note((std::string(op) + "no rk").c_str());
    return 0;
  }
  // One byte more than the decryption may fill, so that the terminator written at opened[n] fits
  // even when the payload takes the whole limit.
  std::unique_ptr<unsigned char[]> opened(new unsigned char[TOLM_MAX_TEXT_FIELD + 1]);
  int n = (envelope && length > 0)
              ? vesk_uk1_decrypt(envelope, length, pass_phrase, opened.get(), TOLM_MAX_TEXT_FIELD)
              : 0;
  if (n <= 0) {
    note((std::string(op) + "ki failed").c_str());
    return 0;
  }
  // The payload carries its own NUL; make sure a payload without one still ends.
  opened[n] = 0;
  const char *text = reinterpret_cast<const char *>(opened.get());
  if (!(is_private ? ivkt(text) : ipkt(text))) {
    note((std::string(op) + "ip failed").c_str());
    return 0;
  }
  return 1;
}

int tolm::import2(const unsigned char *envelope, int length, const char *pass_phrase) {
  return import_envelope(envelope, length, pass_phrase, 0);
}

int tolm::importv2(const unsigned char *envelope, int length, const char *pass_phrase) {
  return import_envelope(envelope, length, pass_phrase, 1);
}

// A key with fingerprint ab12 and two signatures gives "0:k1:ab12:<DER>:e1:e2:", and without
// signatures the text ends at the colon after the DER. The head is appended before the DER is
// known to exist, so a failure leaves it in out.
int tolm::epkt(vesk_string_buffer &out) {
  out.append("0:");
  out.append(name ? name : "(null)");
  out.append(":");
  out.append(fprint ? fprint : "(null)");
  out.append(":");
  std::string der = der_of(rsa_key, 0);
  if (der.empty()) {
    note("tolm::epkt, byte convert failed.");
    return 0;
  }
  out.append_base64(reinterpret_cast<const unsigned char *>(der.data()), int(der.size()));
  for (const std::string &entry : public_signatures) {
    out.append(":");
    out.append(entry.c_str());
  }
  out.append(":");
  // A cut key text would travel as a different key; refuse it instead.
  if (out.length() >= out.capacity()) {
    note("tolm::epkt, out of space?");
    return 0;
  }
  return 1;
}

// The DER is fetched first, so a key without a private half leaves out untouched. With public
// entry A and private entry C the tail is "A::C:"; the extra colon makes the empty field at which
// import_text changes lists, and it is written only when private signatures exist.
int tolm::evkt(vesk_string_buffer &out) {
  std::string der = private_der();
  if (der.empty()) {
    note("tolm::evkt, byte convert failed.");
    return 0;
  }
  out.append("0:");
  out.append(name ? name : "");
  out.append(":");
  out.append(fprint ? fprint : "");
  out.append(":");
  out.append_base64(reinterpret_cast<const unsigned char *>(der.data()), int(der.size()));
  out.append(":");
  for (const std::string &entry : public_signatures) {
    out.append(entry.c_str());
    out.append(":");
  }
  if (!private_signatures.empty()) {
    out.append(":");
    for (const std::string &entry : private_signatures) {
      out.append(entry.c_str());
      out.append(":");
    }
  }
  // The length counts whatever out held before the call, and a length equal to the capacity is
  // refused too.
  if (out.length() >= out.capacity()) {
    note("tolm::evkt, out of space?");
    return 0;
  }
  return 1;
}

// Appends behind what out already holds; vesk_key_sign relies on this to put the signer's
// fingerprint and version in front. The text is hashed here because EVP_PKEY_sign expects a
// finished digest.
int tolm::ss(vesk_string_buffer &out, const char *text) {
  if (!has_private || !rsa_key) {
    note("tolm::ss, pk was null?");
    return 0;
  }
  if (!text) {
    note("tolm::ss, value was null?");
    return 0;
  }
  vesk_sha256_digest digest;
  digest.hash_string(text);
  if (digest.length <= 0) {
    note("tolm::ss, bad rhb?");
    return 0;
  }
  // Goes in as the buffer's size and comes back as the signature's length. For a 2048-bit key both
  // are 256 bytes.
  size_t sig_length = size_t(EVP_PKEY_get_size(rsa_key));
  std::unique_ptr<unsigned char[]> sig(new unsigned char[sig_length]);
  pkey_ctx_ptr ctx = make_ctx(rsa_key);
  if (!ctx || EVP_PKEY_sign_init(ctx.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
      EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_sha256()) != 1 ||
      EVP_PKEY_sign(ctx.get(), sig.get(), &sig_length, digest.value, size_t(digest.length)) != 1) {
    note("tolm::ss, internal failure");
    return 0;
  }
  out.append_base64(sig.get(), int(sig_length));
  if (out.length() >= out.capacity()) {
    note("tolm::ss, out of space?");
    return 0;
  }
  return 1;
}

// Repeats the steps of ss with the public half: same digest, same padding, same hash name. These
// must change together, or signatures already stored in keys stop verifying.
int tolm::vss(const char *text, const char *signature) {
  if (!has_public || !rsa_key) {
    note("tolm::vss, pk was null?");
    return 0;
  }
  if (!text) {
    note("tolm::vss, value was null?");
    return 0;
  }
  if (!signature) {
    note("tolm::vss, vss was null?");
    return 0;
  }
  vesk_sha256_digest digest;
  digest.hash_string(text);
  if (digest.length <= 0) {
    note("tolm::ss, bad rhb?");
    return 0;
  }
  int sig_size = EVP_PKEY_get_size(rsa_key);
  std::unique_ptr<unsigned char[]> sig(new unsigned char[size_t(sig_size)]);
  int n = base64_decode(sig.get(), sig_size, signature);
  if (n <= 0) return 0;
  pkey_ctx_ptr ctx = make_ctx(rsa_key);
  if (!ctx || EVP_PKEY_verify_init(ctx.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
      EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_sha256()) != 1)
    return 0;
  // OpenSSL returns 1 for a match, 0 for a mismatch and can return a negative value for other
  // errors, so the result is compared with 1 and not used as a truth value.
  return EVP_PKEY_verify(ctx.get(), sig.get(), size_t(n), digest.value, size_t(digest.length)) == 1
             ? 1
             : 0;
}

// Writes name, fingerprint and base64 DER, each ended by a line feed. The private form uses the
// private DER, so the two forms differ and a signature over one does not verify as the other. A
// missing key or private half fails before out is touched.
int tolm::signed_text(vesk_string_buffer &out, int is_private) {
  std::string der = is_private ? private_der() : public_der();
  if (der.empty()) return 0;
  out.append(name ? name : "(null)");
  out.append("\n");
  out.append(fprint ? fprint : "(null)");
  out.append("\n");
  out.append_base64(reinterpret_cast<const unsigned char *>(der.data()), int(der.size()));
  out.append("\n");
  return 1;
}

int tolm::public_signed_text(vesk_string_buffer &out) { return signed_text(out, 0); }
int tolm::private_signed_text(vesk_string_buffer &out) { return signed_text(out, 1); }

int tolm::verify_key_signature(const tolm *signer, int is_private) {
  const char *op = is_private ? "tolm::vxks, " : "tolm::vpks, ";
  if (!signer || !signer->fprint) return 0;
  const std::vector<std::string> &list = is_private ? private_signatures : public_signatures;
  for (const std::string &entry : list) {
    // Only the first entry that begins with the signer's fingerprint counts. If it is malformed or
    // does not verify, the result is 0, and later entries by the same signer are not tried.
    if (!same_word(entry.c_str(), signer->fprint)) continue;
    const char *version_word = next_arg(entry.c_str());
    int version = -1;
    if (!version_word || !*version_word || !parse_int(version_word, &version) || version < 0) {
      note((std::string(op) + "no version?").c_str());
      return 0;
    }
    if (version != TOLM_SIGNATURE_VERSION) {
      note((std::string(op) + "bad version?").c_str());
      return 0;
    }
    vesk_string_buffer text(TOLM_MAX_TEXT_FIELD);
    if (!signed_text(text, is_private)) {
      note((std::string(op) + "byte convert failed.").c_str());
      return 0;
    }
    const char *signature = next_arg(version_word);
    if (!signature || !*signature) {
      note((std::string(op) + "null string?").c_str());
      return 0;
    }
    // The roles cross here: the text comes from this key, while the signer's key checks it. vss is
    // not declared const but changes no member, so the cast leaves the signer as it was.
    return const_cast<tolm *>(signer)->vss(text.data(), signature);
  }
  return 0;
}

int tolm::vpks(const tolm *signer) { return verify_key_signature(signer, 0); }
int tolm::vxks(const tolm *signer) { return verify_key_signature(signer, 1); }

// Name and fingerprint are left alone, and vesk_key_make sets the fingerprint afterwards from the
// new public DER. The cast needs a positive size; vesk_key_make checks the range before calling.
int tolm::generate(int bits) {
  if (rsa_key) {
    note("tolm::generate, no rk");
    return 0;
  }
  EVP_PKEY *key = EVP_RSA_gen(unsigned(bits));
  if (!key) {
    note("tolm::generate, key generation failed.");
    return 0;
  }
  rsa_key = key;
  has_private = has_public = 1;
  return 1;
}

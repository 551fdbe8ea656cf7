// Test certificates made at run time: an EC P-256 certificate authority and a server certificate
// for localhost and 127.0.0.1 signed by it.

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "tools/emulator/Server.h"

namespace emu {

namespace {

// One deleter with an overload for each OpenSSL type, so that a unique_ptr frees its object even
// when a failed check() throws halfway through.
struct Free {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(BIGNUM* p) const { BN_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
    void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Free>;
using CertPtr = std::unique_ptr<X509, Free>;

// Reports the earliest error in OpenSSL's queue for this thread, then empties the queue so that a
// later failure is not explained by a stale entry.
[[noreturn]] void testCertificatesFail(const std::string& what) {
    char detail[256] = "";
    ERR_error_string_n(ERR_get_error(), detail, sizeof detail);
    ERR_clear_error();
    throw std::runtime_error("test certificates: " + what + " (" + detail + ")");
}

// OpenSSL signals failure with 0 and, in some calls, a negative number, so only a positive result
// passes.
void check(int ok, const char* what) {
    if (ok <= 0) testCertificatesFail(what);
}

KeyPtr makeKey() {
    KeyPtr key(EVP_EC_gen("P-256"));
    if (!key) testCertificatesFail("key generation failed");
    return key;
}

// Builds the extension from its configuration text. The context supplies the keys behind "hash"
// (the certificate's own) and "keyid" (the issuer's), so the public key must be set before this
// runs. X509_add_ext adds a copy, and the local one is still freed here.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, Free> extension(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
    if (!extension) testCertificatesFail(std::string("bad extension ") + value);
    check(X509_add_ext(cert, extension.get(), -1), "adding an extension");
}

// Returns an unsigned certificate: the caller adds extensions and then signs. A null issuer makes
// it name itself as issuer, as a root does.
CertPtr makeCertificate(EVP_PKEY* subjectKey, const std::string& commonName, X509* issuer) {
    CertPtr cert(X509_new());
    if (!cert) testCertificatesFail("X509_new");
    // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
    check(X509_set_version(cert.get(), 2), "version");
    std::unique_ptr<BIGNUM, Free> serial(BN_new());
    check(serial ? 1 : 0, "BN_new");
    // 63 random bits give 0 to 2^63-1, and adding one makes that 1 to 2^63.
    check(BN_rand(serial.get(), 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY), "serial");
    check(BN_add_word(serial.get(), 1), "serial");  // never zero
    if (BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())) == nullptr)
        testCertificatesFail("serial");
    // Valid from an hour ago, so that a slightly slow clock still accepts it, until 24 hours from
    // now.
    if (X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) == nullptr) testCertificatesFail("notBefore");
    if (X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600) == nullptr)
        testCertificatesFail("notAfter");
    check(X509_set_pubkey(cert.get(), subjectKey), "public key");
    X509_NAME* name = X509_get_subject_name(cert.get());
    check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                     reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0),
          "subject");
    // Must follow the subject entry: a self-issued certificate copies its own subject here, which
    // would still be empty earlier.
    check(X509_set_issuer_name(cert.get(), X509_get_subject_name(issuer != nullptr ? issuer : cert.get())),
          "issuer");
    return cert;
}

void writeCertificates(const std::string& path, std::initializer_list<X509*> certs) {
    std::unique_ptr<BIO, Free> bio(BIO_new_file(path.c_str(), "w"));
    if (!bio) testCertificatesFail("cannot write " + path);
    for (X509* cert : certs) check(PEM_write_bio_X509(bio.get(), cert), "writing a certificate");
}

void writeKey(const std::string& path, EVP_PKEY* key) {
    std::unique_ptr<BIO, Free> bio(BIO_new_file(path.c_str(), "w"));
    if (!bio) testCertificatesFail("cannot write " + path);
    ::chmod(path.c_str(), 0600);
    // No cipher or passphrase is given, so the key is stored unencrypted and loads without a
    // prompt.
    check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr), "writing the key");
}

}  // namespace

// Each call makes new keys and overwrites the three files in dir. The CA's private key is never
// written: it is gone on return, so nothing more can be signed by this CA.
TestCertificates makeTestCertificates(const std::string& dir, const std::string& caName) {
    std::filesystem::create_directories(dir);

    KeyPtr caKey = makeKey();
    CertPtr ca = makeCertificate(caKey.get(), caName, nullptr);
    addExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
    // The signature covers the extensions, so signing comes after the last of them.
    check(X509_sign(ca.get(), caKey.get(), EVP_sha256()), "signing the CA");

    KeyPtr serverKey = makeKey();
    CertPtr server = makeCertificate(serverKey.get(), "localhost", ca.get());
    addExtension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExtension(server.get(), ca.get(), NID_key_usage, "critical,digitalSignature");
    addExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth");
    addExtension(server.get(), ca.get(), NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
    addExtension(server.get(), ca.get(), NID_subject_key_identifier, "hash");
    // Copies the CA's subject key identifier, so the CA must already have its own; "always" makes
    // a missing one an error.
    addExtension(server.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
    check(X509_sign(server.get(), caKey.get(), EVP_sha256()), "signing the server certificate");

    auto base = std::filesystem::path(dir);
    TestCertificates files;
    files.caFile = (base / "ca.pem").string();
    files.certFile = (base / "server-cert.pem").string();
    files.keyFile = (base / "server-key.pem").string();
    writeCertificates(files.caFile, {ca.get()});
    // The server's certificate comes first and its issuer after it, the order in which TLS sends a
    // chain.
    writeCertificates(files.certFile, {server.get(), ca.get()});
    writeKey(files.keyFile, serverKey.get());
    return files;
}

}  // namespace emu

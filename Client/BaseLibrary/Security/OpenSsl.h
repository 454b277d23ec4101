#pragma once

#include "System/DynamicLibrary.h"

#include <QString>

#include <cstddef>

// The crypto library bound at run time, entry point by entry point. The objects it works on are the
// native handles of Qt's SSL classes, so it must be the same libcrypto that Qt's SSL support loads.
// Internal to the base library.
class OpenSsl : public Tovik::System::DynamicLibrary
{
public:
    typedef void* (*EVP_get_digestbyname_t)(const char* name);
    typedef void* (*EVP_PKEY_new_t)();
    typedef void (*EVP_PKEY_free_t)(void* key);
    typedef int (*EVP_PKEY_set1_RSA_t)(void* key, void* rsa);
    typedef int (*EVP_PKEY_set1_DSA_t)(void* key, void* dsa);
    typedef void* (*EVP_MD_CTX_create_t)();
    typedef void (*EVP_MD_CTX_destroy_t)(void* context);
    typedef int (*EVP_DigestInit_t)(void* context, const void* digest);
    typedef int (*EVP_DigestUpdate_t)(void* context, const void* data, size_t count);
    typedef int (*EVP_VerifyFinal_t)(void* context, const unsigned char* signature, unsigned int length, void* key);
    typedef int (*AES_set_encrypt_key_t)(const unsigned char* key, int bits, void* schedule);
    typedef int (*AES_set_decrypt_key_t)(const unsigned char* key, int bits, void* schedule);
    typedef void (*AES_cbc_encrypt_t)(const unsigned char* in, unsigned char* out, size_t length, const void* schedule,
        unsigned char* iv, int encrypt);
    typedef void* (*X509_STORE_new_t)();
    typedef void (*X509_STORE_free_t)(void* store);
    typedef int (*X509_STORE_add_cert_t)(void* store, void* certificate);
    typedef void* (*X509_STORE_CTX_new_t)();
    typedef void (*X509_STORE_CTX_free_t)(void* context);
    typedef int (*X509_STORE_CTX_init_t)(void* context, void* store, void* certificate, void* untrusted);
    typedef int (*X509_STORE_CTX_get_error_t)(void* context);
    typedef int (*VerifyCallback)(int verdict, void* context);
    typedef void (*X509_STORE_CTX_set_verify_cb_t)(void* context, VerifyCallback callback);
    typedef int (*X509_verify_cert_t)(void* context);
    typedef int (*X509_check_issued_t)(void* issuer, void* certificate);

    // Binds the library of the file name the process's settings give (DefaultLibraryFileName when
    // none is set), once, on first use; never again.
    static const OpenSsl& GetInstance();
    static const char* const DefaultLibraryFileName;
    // The machine-wide setting that names the library file.
    static const char* const LibraryFileNameSetting;

    // Binds the named library; leaves the all-bound flag false when it is missing or lacks a name.
    explicit OpenSsl(const QString& fileName);
    OpenSsl(const OpenSsl&) = delete;
    OpenSsl& operator=(const OpenSsl&) = delete;

    bool IsAllBound() const { return allBound; }

    // Declaration order is binding order.
    EVP_get_digestbyname_t EVP_get_digestbyname = nullptr;
    EVP_PKEY_new_t EVP_PKEY_new = nullptr;
    EVP_PKEY_free_t EVP_PKEY_free = nullptr;
    EVP_PKEY_set1_RSA_t EVP_PKEY_set1_RSA = nullptr;
    EVP_PKEY_set1_DSA_t EVP_PKEY_set1_DSA = nullptr;
    EVP_MD_CTX_create_t EVP_MD_CTX_create = nullptr;
    EVP_MD_CTX_destroy_t EVP_MD_CTX_destroy = nullptr;
    EVP_DigestInit_t EVP_DigestInit = nullptr;
    EVP_DigestUpdate_t EVP_DigestUpdate = nullptr;
    EVP_VerifyFinal_t EVP_VerifyFinal = nullptr;
    AES_set_encrypt_key_t AES_set_encrypt_key = nullptr;
    AES_set_decrypt_key_t AES_set_decrypt_key = nullptr;
    AES_cbc_encrypt_t AES_cbc_encrypt = nullptr;
    X509_STORE_new_t X509_STORE_new = nullptr;
    X509_STORE_free_t X509_STORE_free = nullptr;
    X509_STORE_add_cert_t X509_STORE_add_cert = nullptr;
    X509_STORE_CTX_new_t X509_STORE_CTX_new = nullptr;
    X509_STORE_CTX_free_t X509_STORE_CTX_free = nullptr;
    X509_STORE_CTX_init_t X509_STORE_CTX_init = nullptr;
    X509_STORE_CTX_get_error_t X509_STORE_CTX_get_error = nullptr;
    X509_STORE_CTX_set_verify_cb_t X509_STORE_CTX_set_verify_cb = nullptr;
    X509_verify_cert_t X509_verify_cert = nullptr;
    X509_check_issued_t X509_check_issued = nullptr;

private:
    bool Bind();

    bool allBound = false;
};

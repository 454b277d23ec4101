#include "Security/OpenSsl.h"

#include "System/Logger.h"
#include "System/Settings.h"

const char* const OpenSsl::DefaultLibraryFileName = "libcrypto.so.3";
const char* const OpenSsl::LibraryFileNameSetting = "CryptoLibrary";

const OpenSsl& OpenSsl::GetInstance()
{
    // Built on first use rather than while the library loads, so that the program has set up its
    // settings by then; a function-local static still binds exactly once, on any thread.
    static const OpenSsl instance(Tovik::System::Settings::GetGlobalString(
        QLatin1String(LibraryFileNameSetting), QLatin1String(DefaultLibraryFileName)));
    return instance;
}

OpenSsl::OpenSsl(const QString& fileName)
{
    if (Load(fileName) && Bind()) {
        allBound = true;
        return;
    }
    TOVIK_LOG_ERROR("Couldn't load OpenSSL library!");
}

bool OpenSsl::Bind()
{
    // OpenSSL 3 exports the digest-context constructor and destructor only under their newer names.
    return TryGetFunction("EVP_get_digestbyname", EVP_get_digestbyname) && TryGetFunction("EVP_PKEY_new", EVP_PKEY_new)
        && TryGetFunction("EVP_PKEY_free", EVP_PKEY_free) && TryGetFunction("EVP_PKEY_set1_RSA", EVP_PKEY_set1_RSA)
        && TryGetFunction("EVP_PKEY_set1_DSA", EVP_PKEY_set1_DSA) && TryGetFunction("EVP_MD_CTX_new", EVP_MD_CTX_create)
        && TryGetFunction("EVP_MD_CTX_free", EVP_MD_CTX_destroy) && TryGetFunction("EVP_DigestInit", EVP_DigestInit)
        && TryGetFunction("EVP_DigestUpdate", EVP_DigestUpdate) && TryGetFunction("EVP_VerifyFinal", EVP_VerifyFinal)
        && TryGetFunction("AES_set_encrypt_key", AES_set_encrypt_key)
        && TryGetFunction("AES_set_decrypt_key", AES_set_decrypt_key)
        && TryGetFunction("AES_cbc_encrypt", AES_cbc_encrypt) && TryGetFunction("X509_STORE_new", X509_STORE_new)
        && TryGetFunction("X509_STORE_free", X509_STORE_free)
        && TryGetFunction("X509_STORE_add_cert", X509_STORE_add_cert)
        && TryGetFunction("X509_STORE_CTX_new", X509_STORE_CTX_new)
        && TryGetFunction("X509_STORE_CTX_free", X509_STORE_CTX_free)
        && TryGetFunction("X509_STORE_CTX_init", X509_STORE_CTX_init)
        && TryGetFunction("X509_STORE_CTX_get_error", X509_STORE_CTX_get_error)
        && TryGetFunction("X509_STORE_CTX_set_verify_cb", X509_STORE_CTX_set_verify_cb)
        && TryGetFunction("X509_verify_cert", X509_verify_cert)
        && TryGetFunction("X509_check_issued", X509_check_issued);
}

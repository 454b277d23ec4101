/* Adding a root certificate to the product's trust store (<machine config>/TrustedRoots, PEM
 * files). Only a certificate the product vouches for goes in: one whose detached signature
 * "<file>.p7s" passes the product's code-signing check over the very bytes read. */
#define _GNU_SOURCE
#include "device_tool.h"

#include "lunetra_errors.h"
#include "lunetra_files.h"
#include "lunetra_paths.h"
#include "lunetra_trust.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define DT_MAX_CERTIFICATE (1 << 20)

static void to_hex(const unsigned char *bytes, size_t length, char *out)
{
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < length; ++i) {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 15];
    }
    out[2 * length] = '\0';
}

static int write_to_store(X509 *certificate, const char *hex)
{
    char folder[PATH_MAX], name[80], path[PATH_MAX];
    if (lunetra_trust_store_folder(folder, sizeof folder) <= 0 || lunetra_make_dirs(folder, 0755) != 0)
        return lunetra_error_from_errno(errno);
    snprintf(name, sizeof name, "%s.pem", hex);
    if (dt_join(path, sizeof path, folder, name))
        return LUNETRA_ERROR_FILENAME_EXCED_RANGE;
    BIO *pem = BIO_new(BIO_s_mem());
    char *text = NULL;
    long length = 0;
    if (!pem || PEM_write_bio_X509(pem, certificate) != 1 || (length = BIO_get_mem_data(pem, &text)) <= 0) {
        BIO_free(pem);
        return LUNETRA_ERROR_NOT_ENOUGH_MEMORY;
    }
    /* Named by the fingerprint: adding the same certificate again replaces its file. */
    int result = lunetra_file_replace(path, text, (size_t)length, 0644) == 0 ? 0 : lunetra_error_from_errno(errno);
    BIO_free(pem);
    return result;
}

int dt_add_root_ca(int argc, char **argv)
{
    if (argc < 1)
        return 0;
    char *bytes = NULL;
    size_t length = 0;
    if (lunetra_file_read(argv[0], DT_MAX_CERTIFICATE, &bytes, &length, NULL) != 0) {
        if (errno == ENOMEM)
            return LUNETRA_ERROR_NOT_ENOUGH_MEMORY;
        return errno == EFBIG ? LUNETRA_ERROR_INVALID_DATA : LUNETRA_ERROR_FILE_NOT_FOUND;
    }
    const unsigned char *cursor = (const unsigned char *)bytes;
    X509 *certificate = d2i_X509(NULL, &cursor, (long)length);
    int result;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned digest_length = 0;
    char hex[2 * EVP_MAX_MD_SIZE + 1];
    /* One DER certificate and nothing after it. */
    if (!certificate || cursor != (const unsigned char *)bytes + length
        || EVP_Digest(bytes, length, digest, &digest_length, EVP_sha256(), NULL) != 1) {
        result = LUNETRA_ERROR_INVALID_DATA;
    } else {
        to_hex(digest, digest_length, hex);
        if (lunetra_trust_content_signed(argv[0], bytes, length) != 1)
            result = LUNETRA_ERROR_ACCESS_DENIED;
        else
            result = write_to_store(certificate, hex);
    }
    X509_free(certificate);
    free(bytes);
    ERR_clear_error();
    return result;
}

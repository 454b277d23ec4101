/* Adding a root certificate to the product's trust store (<machine config>/TrustedRoots, PEM
 * files). Only a certificate the product vouches for goes in: its SHA-256 fingerprint is listed in
 * DeviceTool.ini, or it carries a detached signature ("<file>.p7s") by a signer the store already
 * trusts. */
#define _GNU_SOURCE
#include "device_tool.h"

#include "lunetra_errors.h"
#include "lunetra_files.h"
#include "lunetra_paths.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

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

/* A listed fingerprint: hexadecimal in either case, colons and blanks allowed between digits. */
static int same_fingerprint(const char *listed, const char *hex)
{
    size_t matched = 0;
    for (const char *p = listed; *p; ++p) {
        if (*p == ':' || *p == ' ' || *p == '\t')
            continue;
        if (!hex[matched] || tolower((unsigned char)*p) != hex[matched])
            return 0;
        ++matched;
    }
    return !hex[matched];
}

static int is_listed(const char *hex)
{
    char listed[256];
    for (int i = 0; dt_setting("TrustedRootCertificate", i, listed, sizeof listed); ++i) {
        if (same_fingerprint(listed, hex))
            return 1;
    }
    return 0;
}

static int store_folder(char *out, size_t n)
{
    char config[PATH_MAX];
    return lunetra_folder_path(LUNETRA_MACHINE_CONFIG, config, sizeof config) > 0
        && dt_join(out, n, config, "TrustedRoots") == 0;
}

static X509_STORE *load_trust_store(void)
{
    char folder[PATH_MAX], path[PATH_MAX];
    X509_STORE *store = X509_STORE_new();
    DIR *dir = store && store_folder(folder, sizeof folder) ? opendir(folder) : NULL;
    if (!dir)
        return store;
    struct dirent *entry;
    while ((entry = readdir(dir)) != NULL) {
        char *text = NULL;
        size_t length = 0;
        if (entry->d_name[0] == '.' || dt_join(path, sizeof path, folder, entry->d_name)
            || lunetra_file_read(path, DT_MAX_CERTIFICATE, &text, &length, NULL) != 0)
            continue;
        BIO *bio = BIO_new_mem_buf(text, (int)length);
        X509 *certificate;
        while (bio && (certificate = PEM_read_bio_X509(bio, NULL, NULL, NULL)) != NULL) {
            X509_STORE_add_cert(store, certificate);
            X509_free(certificate);
        }
        BIO_free(bio);
        free(text);
    }
    closedir(dir);
    ERR_clear_error();
    return store;
}

static int is_signed(const char *path, const unsigned char *content, size_t length)
{
    char signature_path[PATH_MAX];
    char *signature = NULL;
    size_t signature_length = 0;
    int result = 0;
    if (snprintf(signature_path, sizeof signature_path, "%s.p7s", path) >= (int)sizeof signature_path
        || lunetra_file_read(signature_path, DT_MAX_CERTIFICATE, &signature, &signature_length, NULL) != 0)
        return 0;
    BIO *signature_bio = BIO_new_mem_buf(signature, (int)signature_length);
    BIO *content_bio = BIO_new_mem_buf(content, (int)length);
    CMS_ContentInfo *cms = signature_bio ? d2i_CMS_bio(signature_bio, NULL) : NULL;
    X509_STORE *store = cms ? load_trust_store() : NULL;
    if (cms && store && content_bio && CMS_is_detached(cms) == 1)
        result = CMS_verify(cms, NULL, store, content_bio, NULL, CMS_BINARY) == 1;
    X509_STORE_free(store);
    CMS_ContentInfo_free(cms);
    BIO_free(content_bio);
    BIO_free(signature_bio);
    free(signature);
    ERR_clear_error();
    return result;
}

static int write_to_store(X509 *certificate, const char *hex)
{
    char folder[PATH_MAX], name[80], path[PATH_MAX];
    if (!store_folder(folder, sizeof folder) || lunetra_make_dirs(folder, 0755) != 0)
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
        if (!is_listed(hex) && !is_signed(argv[0], (const unsigned char *)bytes, length))
            result = LUNETRA_ERROR_ACCESS_DENIED;
        else
            result = write_to_store(certificate, hex);
    }
    X509_free(certificate);
    free(bytes);
    ERR_clear_error();
    return result;
}

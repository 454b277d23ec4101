/*
 * Decides whether content carries a detached CMS signature from a signer that chains to a trusted
 * root. The file check reads the content, the content check adds the signature beside it, and both
 * end in lunetra_trust_verify_detached. That function loads the root store afresh for each
 * signature it can parse, so a changed folder takes effect at the next check. Failures of any kind
 * come back as 0, and OpenSSL's error queue is emptied before returning from a verification.
 */
#define _GNU_SOURCE
#include "lunetra_trust.h"

#include "lunetra_files.h"
#include "lunetra_paths.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <dirent.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Signatures, certificates and programs are small; anything larger is not taken in. */
#define LUNETRA_TRUST_MAX_FILE ((size_t)1 << 30)
#define LUNETRA_TRUST_MAX_ROOT_FILE ((size_t)1 << 20)

int lunetra_trust_store_folder(char *out, size_t n)
{
    return lunetra_folder_file(LUNETRA_MACHINE_CONFIG, "TrustedRoots", out, n);
}

static void add_roots_of_file(X509_STORE *store, const char *path)
{
    char *text = NULL;
    size_t length = 0;
    if (lunetra_file_read(path, LUNETRA_TRUST_MAX_ROOT_FILE, &text, &length, NULL) != 0)
        return;
    /* The BIO reads text in place without copying it, so text is freed after the BIO. */
    BIO *bio = length <= INT_MAX ? BIO_new_mem_buf(text, (int)length) : NULL;
    X509 *certificate;
    /* Stops at the first block that does not parse, or at the end of the file; certificates read
       before that stay in the store. */
    while (bio && (certificate = PEM_read_bio_X509(bio, NULL, NULL, NULL)) != NULL) {
        /* The store takes a reference of its own, so this one is released at once. */
        X509_STORE_add_cert(store, certificate);
        X509_free(certificate);
    }
    BIO_free(bio);
    free(text);
}

/* Every certificate of every PEM file of the store folder; links are never followed. */
static X509_STORE *load_store(void)
{
    char folder[PATH_MAX], path[PATH_MAX];
    X509_STORE *store = X509_STORE_new();
    DIR *dir = store && lunetra_trust_store_folder(folder, sizeof folder) > 0 ? opendir(folder) : NULL;
    /* Without a folder the store stays empty and no signer can chain to a root. */
    if (!dir)
        return store;
    struct dirent *entry;
    while ((entry = readdir(dir)) != NULL) {
        if (entry->d_name[0] != '.' && snprintf(path, sizeof path, "%s/%s", folder, entry->d_name) < (int)sizeof path)
            add_roots_of_file(store, path);
    }
    closedir(dir);
    ERR_clear_error();
    return store;
}

int lunetra_trust_verify_detached(
    const void *content, size_t content_length, const void *signature, size_t signature_length)
{
    /* OpenSSL takes these lengths as int; a larger one would be cut by the casts below. */
    if (content_length > INT_MAX || signature_length > INT_MAX)
        return 0;
    BIO *signature_bio = BIO_new_mem_buf(signature, (int)signature_length);
    /* The content is read through a filter: handed a memory BIO, CMS_verify reads a copy of it,
     * which it does not free when the signature names a digest it cannot set up. */
    BIO *content_bio = BIO_new(BIO_f_null());
    BIO *content_bytes = content_bio ? BIO_new_mem_buf(content, (int)content_length) : NULL;
    if (content_bytes)
        BIO_push(content_bio, content_bytes);
    CMS_ContentInfo *cms = signature_bio ? d2i_CMS_bio(signature_bio, NULL) : NULL;
    X509_STORE *store = cms ? load_store() : NULL;
    int result = 0;
    /* CMS_BINARY keeps line endings as they are; otherwise the content would be converted to text
       form before hashing. */
    if (cms && store && content_bytes && CMS_is_detached(cms) == 1)
        result = CMS_verify(cms, NULL, store, content_bio, NULL, CMS_BINARY) == 1;
    X509_STORE_free(store);
    CMS_ContentInfo_free(cms);
    /* Frees the filter together with the memory BIO pushed behind it. */
    BIO_free_all(content_bio);
    BIO_free(signature_bio);
    ERR_clear_error();
    return result;
}

int lunetra_trust_content_signed(const char *path, const void *content, size_t content_length)
{
    char signature_path[PATH_MAX];
    char *signature = NULL;
    size_t signature_length = 0;
    if (snprintf(signature_path, sizeof signature_path, "%s.p7s", path) >= (int)sizeof signature_path
        || lunetra_file_read(signature_path, LUNETRA_TRUST_MAX_FILE, &signature, &signature_length, NULL) != 0)
        return 0;
    int result = lunetra_trust_verify_detached(content, content_length, signature, signature_length);
    free(signature);
    return result;
}

int lunetra_trust_file_signed(const char *path)
{
    char *content = NULL;
    size_t length = 0;
    if (lunetra_file_read(path, LUNETRA_TRUST_MAX_FILE, &content, &length, NULL) != 0)
        return 0;
    /* The bytes are dropped after the check; a caller that needs the very bytes verified reads
       them itself and calls lunetra_trust_content_signed. */
    int result = lunetra_trust_content_signed(path, content, length);
    free(content);
    return result;
}

/* The device tool's root-certificate file and its detached signature, as /add_root_ca reads them,
 * against a trust store that holds one root: a certificate goes into the store only when it is one
 * DER certificate and nothing more, and its signature verifies over those very bytes with a signer
 * of that root; then the store holds it under its fingerprint. Input: the certificate's length
 * (two bytes, little-endian), the certificate, then the signature file's contents (none: no
 * signature file). */
#define _GNU_SOURCE
#include "dt_certificate.c"

#include <dirent.h>
#include <ftw.h>
#include <stdint.h>
#include <unistd.h>

/* A root made for this target; its key was thrown away once the seeds were signed. */
static const char root_pem[] =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIBjDCCATGgAwIBAgIUSvTTrQj8PtmSGJn+MDUI+aWiYUMwCgYIKoZIzj0EAwIw\n"
    "GjEYMBYGA1UEAwwPRnV6eiBUcnVzdCBSb290MCAXDTI2MTIxOTA5MTk0M1oYDzIx\n"
    "MjYxMTI1MDkxOTQzWjAaMRgwFgYDVQQDDA9GdXp6IFRydXN0IFJvb3QwWTATBgcq\n"
    "hkjOPQIBBggqhkjOPQMBBwNCAAQbUkGe2Rt9FR8egLoDu5pCcG+3lObWR8n2q5jw\n"
    "u/+KW5vRjnf27hioWPHBuxZz0A5vEMczuVDx09brjL4IuPZGo1MwUTAdBgNVHQ4E\n"
    "FgQURQ0RB0EqLaN9n1Km9ae91DtWliEwHwYDVR0jBBgwFoAURQ0RB0EqLaN9n1Km\n"
    "9ae91DtWliEwDwYDVR0TAQH/BAUwAwEB/zAKBggqhkjOPQQDAgNJADBGAiEA9QYM\n"
    "lIM4O/ZSdu7YsPot0XOdWeU8My1GkHwELr+VzpECIQDsTL7mGMIZ31DHwHqcl5vB\n"
    "MNKU/BDdiLII7H7UO3je8Q==\n"
    "-----END CERTIFICATE-----\n";

static char root[] = "/tmp/devicetool-cert-fuzz-XXXXXX";
static char store[PATH_MAX], certificate_path[PATH_MAX], signature_path[PATH_MAX];

static void check(int condition)
{
    if (!condition)
        __builtin_trap();
}

static int remove_entry(const char *path, const struct stat *info, int type, struct FTW *walk)
{
    (void)info;
    (void)type;
    (void)walk;
    return remove(path);
}

static void remove_root(void) { nftw(root, remove_entry, 8, FTW_DEPTH | FTW_PHYS); }

static void write_file(const char *path, const uint8_t *bytes, size_t length)
{
    FILE *file = fopen(path, "wbe");
    check(file != NULL);
    check(fwrite(bytes, 1, length, file) == length);
    fclose(file);
}

static void set_up(void)
{
    check(mkdtemp(root) != NULL);
    atexit(remove_root);
    lunetra_set_root(root);
    check(lunetra_trust_store_folder(store, sizeof store) > 0 && lunetra_make_dirs(store, 0755) == 0);
    char path[PATH_MAX];
    snprintf(path, sizeof path, "%s/fuzz-root.pem", store);
    write_file(path, (const uint8_t *)root_pem, sizeof root_pem - 1);
    snprintf(certificate_path, sizeof certificate_path, "%s/certificate.der", root);
    snprintf(signature_path, sizeof signature_path, "%s.p7s", certificate_path);
}

static int store_entries(void)
{
    DIR *dir = opendir(store);
    check(dir != NULL);
    int count = 0;
    for (struct dirent *entry; (entry = readdir(dir)) != NULL;)
        count += entry->d_name[0] != '.';
    closedir(dir);
    return count;
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int ready = 0;
    if (!ready) {
        set_up();
        ready = 1;
    }
    if (size < 2)
        return 0;
    size_t length = (size_t)(data[0] | data[1] << 8);
    if (length > size - 2)
        length = size - 2;
    const uint8_t *certificate = data + 2, *signature = data + 2 + length;
    const size_t signature_length = size - 2 - length;
    write_file(certificate_path, certificate, length);
    if (signature_length)
        write_file(signature_path, signature, signature_length);
    else
        unlink(signature_path);

    char *argv[] = {certificate_path, NULL};
    const int result = dt_add_root_ca(1, argv);

    const unsigned char *cursor = certificate;
    X509 *parsed = d2i_X509(NULL, &cursor, (long)length);
    const int whole = parsed && cursor == certificate + length;
    X509_free(parsed);
    const int vouched =
        whole && signature_length && lunetra_trust_verify_detached(certificate, length, signature, signature_length) == 1;
    check((result == 0) == vouched);
    if (vouched) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned digest_length = 0;
        char hex[2 * EVP_MAX_MD_SIZE + 1], path[PATH_MAX];
        check(EVP_Digest(certificate, length, digest, &digest_length, EVP_sha256(), NULL) == 1);
        to_hex(digest, digest_length, hex);
        snprintf(path, sizeof path, "%s/%s.pem", store, hex);
        check(access(path, F_OK) == 0 && unlink(path) == 0);
    }
    check(store_entries() == 1);
    ERR_clear_error();
    return 0;
}

/* Code signing, one check for the C programs and the C++ modules alike: content is signed when a
 * detached CMS signature (DER) verifies over its bytes with a signer that chains to one of the
 * product's trusted roots, the PEM files of the trust store folder. A file's signature lies beside
 * it as "<file>.p7s". Revocation is not checked. */
#ifndef LUNETRA_TRUST_H
#define LUNETRA_TRUST_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* <machine config>/TrustedRoots; its length, or -1 when it does not fit. */
int lunetra_trust_store_folder(char *out, size_t n);

/* 1 when the signature verifies over the content; 0 otherwise. */
int lunetra_trust_verify_detached(
    const void *content, size_t content_length, const void *signature, size_t signature_length);

/* 1 when "<path>.p7s" verifies over the content given (bytes the caller read from path once). */
int lunetra_trust_content_signed(const char *path, const void *content, size_t content_length);

/* Reads the file once and checks those bytes; links and missing files are never signed. */
int lunetra_trust_file_signed(const char *path);

#ifdef __cplusplus
}
#endif

#endif

#pragma once

#include "Credential.h"

namespace SigningTool {

// A fixed family of credentials, generated once per process on first use:
//   root ── customer ── signer, expiredSigner, notYetValidSigner, dsaSigner
//        └─ otherCa ─── wrongIssuerSigner
//   reserved (a second root) ── reservedSigner ── reservedSubSigner
//   stranger (an unrelated root) ── strangerSigner
class TestPki
{
public:
    static const TestPki& Get();

    Credential root;
    Credential customer;
    Credential otherCa;
    Credential signer;
    Credential expiredSigner;
    Credential notYetValidSigner;
    Credential dsaSigner;
    Credential wrongIssuerSigner;
    Credential reserved;
    Credential reservedSigner;
    Credential reservedSubSigner;
    Credential stranger;
    Credential strangerSigner;

private:
    TestPki();
};

}

/* Adds a certificate authority to the current user's root store of the Windows (or Wine) system,
 * the store Qt asks about an unknown root during a TLS handshake.
 *   trustroot.exe CA.der */
#include <stdio.h>
#include <windows.h>
#include <wincrypt.h>

int main(int argc, char** argv)
{
    static BYTE der[16384];
    if (argc != 2)
        return 2;
    FILE* file = fopen(argv[1], "rb");
    if (!file)
        return 3;
    const size_t size = fread(der, 1, sizeof der, file);
    fclose(file);
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, "ROOT");
    if (!store)
        return 4;
    const BOOL added = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der, (DWORD)size,
                                                        CERT_STORE_ADD_REPLACE_EXISTING, NULL);
    CertCloseStore(store, 0);
    return added ? 0 : 5;
}

/* Adds a certificate to the current user's Root store of the Wine prefix it
 * runs in, as a member's Windows trusts a certificate authority, so that a
 * test's server on loopback can be trusted without touching this machine's
 * own certificate folder.
 *
 *   add-root.exe CERTIFICATE.der
 */
#include <windows.h>
#include <wincrypt.h>

#include <stdio.h>
#include <stdlib.h>

int wmain(int argc, wchar_t *argv[])
{
    if (argc != 2) {
        fputs("usage: add-root.exe CERTIFICATE.der\n", stderr);
        return 2;
    }
    FILE *file = _wfopen(argv[1], L"rb");
    if (!file) {
        fwprintf(stderr, L"add-root: cannot open %ls\n", argv[1]);
        return 1;
    }
    static BYTE der[65536];
    const size_t size = fread(der, 1, sizeof der, file);
    fclose(file);
    if (size == 0 || size == sizeof der) {
        fwprintf(stderr, L"add-root: %ls is no certificate of a usable size\n", argv[1]);
        return 1;
    }
    HCERTSTORE root = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"ROOT");
    if (!root) {
        fprintf(stderr, "add-root: cannot open the current user's Root store (error %lu)\n", GetLastError());
        return 1;
    }
    const BOOL added = CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, der, (DWORD)size,
                                                        CERT_STORE_ADD_REPLACE_EXISTING, NULL);
    const DWORD error = GetLastError();
    CertCloseStore(root, 0);
    if (!added) {
        fprintf(stderr, "add-root: the certificate was not added (error %lu)\n", error);
        return 1;
    }
    return 0;
}

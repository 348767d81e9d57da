// Adds a CA certificate (PEM or DER file) to the machine's trusted root
// store, for the HTTPS tests under Wine:  add_root_cert.exe CA.pem
#include <windows.h>

#include <wincrypt.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Reads a certificate file, converts PEM to DER where needed and adds the result to the local
// machine's ROOT store. An unreadable file and an empty one both come back as empty text, which
// ends the program. The exit code is 0 on success, 1 when a step fails and 2 on wrong usage.
std::string ReadWholeFile(const wchar_t* path) {
  HANDLE file =
      CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string text(1 << 20, '\0');
  DWORD got = 0;
  if (!ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &got, nullptr)) got = 0;
  CloseHandle(file);
  text.resize(got);
  return text;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: add_root_cert CERTIFICATE.pem\n");
    return 2;
  }
  const std::string text = ReadWholeFile(argv[1]);
  if (text.empty()) {
    std::fprintf(stderr, "add_root_cert: cannot read the certificate file\n");
    return 1;
  }
  DWORD size = 0;
  std::vector<BYTE> der;
  // The first call only asks for the decoded size. It fails when the text has no PEM header, and
  // the bytes are then taken as they are.
  if (CryptStringToBinaryA(text.data(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64HEADER,
                           nullptr, &size, nullptr, nullptr)) {
    der.resize(size);
    CryptStringToBinaryA(text.data(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64HEADER,
                         der.data(), &size, nullptr, nullptr);
  } else {
    der.assign(text.begin(), text.end());  // DER already
  }
  HCERTSTORE store =
      CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"ROOT");
  if (store == nullptr) {
    std::fprintf(stderr, "add_root_cert: cannot open the root store (error %lu)\n", GetLastError());
    return 1;
  }
  // Replacing an existing entry lets the program run again with the same certificate.
  const BOOL added = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(),
                                                      static_cast<DWORD>(der.size()),
                                                      CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  // Saved at once, because closing the store may overwrite the thread's last error.
  const DWORD error = GetLastError();
  CertCloseStore(store, 0);
  if (!added) {
    std::fprintf(stderr, "add_root_cert: the certificate was not added (error %lu)\n", error);
    return 1;
  }
  return 0;
}

// The attribute certificate table of PE images (PE32 and PE32+), through an
// open file handle: the table the security data directory points at, whose
// entries (a WIN_CERTIFICATE header and its data) follow each other 8-byte
// aligned at the end of the file.
//
// The file is untrusted: every offset and length is checked, and a file that
// is no PE image, or whose table runs outside it, is refused with
// ERROR_BAD_EXE_FORMAT or ERROR_INVALID_DATA. The changing calls rewrite the
// table and the header checksum only after every check has passed, so a
// refused call leaves the file as it was. They need the table to be the last
// thing in the file (ERROR_NOT_SUPPORTED otherwise).
#pragma once

#include "win32/WinTypes.h"

namespace win32 {

constexpr WORD WIN_CERT_REVISION_1_0 = 0x0100;
constexpr WORD WIN_CERT_REVISION_2_0 = 0x0200;
constexpr WORD WIN_CERT_TYPE_X509 = 0x0001;
constexpr WORD WIN_CERT_TYPE_PKCS_SIGNED_DATA = 0x0002;
constexpr WORD CERT_SECTION_TYPE_ANY = 0x00FF;

struct WIN_CERTIFICATE {
    DWORD dwLength; // of the whole entry, this header included
    WORD wRevision;
    WORD wCertificateType;
    BYTE bCertificate[1];
};
constexpr DWORD WIN_CERTIFICATE_HEADER_SIZE = 8;

// The number of entries of the type (CERT_SECTION_TYPE_ANY: all) and, up to
// indexCount of them, their indexes.
BOOL ImageEnumerateCertificates(HANDLE file, WORD typeFilter, DWORD* certificateCount, DWORD* indices,
                                DWORD indexCount);
// The 8-byte header of the entry.
BOOL ImageGetCertificateHeader(HANDLE file, DWORD index, WIN_CERTIFICATE* header);
// The whole entry. *requiredLength: in, the buffer's size; out, the entry's
// length (ERROR_INSUFFICIENT_BUFFER when the buffer is smaller).
BOOL ImageGetCertificateData(HANDLE file, DWORD index, WIN_CERTIFICATE* certificate, DWORD* requiredLength);
// Appends the entry (dwLength bytes from certificate) and gives its index.
BOOL ImageAddCertificate(HANDLE file, WIN_CERTIFICATE* certificate, DWORD* index);
BOOL ImageRemoveCertificate(HANDLE file, DWORD index);

// The PE header checksum of an image's bytes: the 16-bit one's-complement
// sum with the checksum field read as zero, plus the length.
DWORD PEChecksum(const BYTE* image, size_t size, size_t checksumOffset);

} // namespace win32

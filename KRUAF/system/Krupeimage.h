// The attribute certificate table of a PE file (program or library): the
// entries that hold, for instance, Authenticode signatures. TKRUPEImage lists
// them, finds one by its index, adds and deletes entries, and can write the
// whole table anew.
#pragma once

#include "foundation/kruBasicStreams.h"
#include "foundation/kruTypes.h"
#include "rtl/UString.h"
#include "win32/ImageHlp.h"

#include <deque>

namespace Nkruaf {

// One table entry in its stored form: the 8-byte header (length, revision,
// type) followed by the certificate data; the length is the buffer's size.
class TKRUPECertificate {
public:
    // A bare header: length 8, revision and type 0.
    TKRUPECertificate();
    TKRUPECertificate(const TKRUPECertificate& other) = default;
    TKRUPECertificate& operator=(TKRUPECertificate other)
    {
        Swap(other);
        return *this;
    }
    void Swap(TKRUPECertificate& other);

    void InitData(win32::DWORD index, const unsigned char* data, unsigned int size);
    // The data after the header; revision and type stay.
    void SetData(const unsigned char* data, unsigned int size);
    win32::WIN_CERTIFICATE* GetCertificate();
    unsigned int GetDataSize() const;
    unsigned char* GetData();

    TKRUByteArray Buffer;
    // The entry's index in the file's table.
    win32::DWORD Index = 0;
};

using TKRUPECertificates = std::deque<TKRUPECertificate>;

class TKRUPEImage {
public:
    TKRUPEImage() = default;
    TKRUPEImage(const rtl::UnicodeString& fileName, bool readOnly);
    TKRUPEImage(const TKRUPEImage&) = delete;
    TKRUPEImage& operator=(const TKRUPEImage&) = delete;
    ~TKRUPEImage();

    // Closes the file and forgets the entries.
    void Clear();
    // Opens the file (shared for reading when readOnly, else exclusively for
    // reading and writing) unless it is the open one, then reads the table.
    // The result is the number of entries.
    unsigned int LoadCertificateData(const rtl::UnicodeString& fileName, bool readOnly);
    unsigned int EnumerateCertificates();
    unsigned int GetCount() const;
    TKRUPECertificate& GetCertificateItem(unsigned int position);
    // The held entry with that index, or null.
    TKRUPECertificate* FindCertificate(unsigned int index);

    // Writes the whole entry at the end of the table; the result is its index.
    win32::DWORD AddCertificate(const unsigned char* data, unsigned int size);
    void DoDeleteCertificate(win32::DWORD index);
    unsigned int DeleteCertificate(win32::DWORD index);
    // Writes every held entry anew, in order, in place of the file's ones.
    unsigned int UpdatePEHeader();

    // Every operation on the file throws EKRUException "File not open"
    // without one, EKRUWin32Exception when the system refuses.
    rtl::UnicodeString FileName;
    TKRUFileStream* Stream = nullptr;
    TKRUPECertificates Certificates;

private:
    win32::HANDLE OpenHandle() const;
};

} // namespace Nkruaf

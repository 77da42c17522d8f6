/*
 * Keeps an in-memory list of a PE file's certificate entries in step with the table on disk,
 * through the ImageHlp calls. Loading opens the stream, then enumeration rebuilds the list from
 * the file, so edits made only in memory are lost whenever it runs, including after a deletion.
 * Each entry is one byte buffer, header and data together, and is handed to the system exactly as
 * stored. Operations on the file take their handle from the one open stream, and a refusal by the
 * system becomes an exception.
 */
#include "system/Krupeimage.h"

#include "foundation/Kruexceptionstrings.h"
#include "foundation/Krustrutils.h"
#include "foundation/kruCoreExceptions.h"
#include "rtl/ResString.h"
#include "win32/Errors.h"
#include "win32/FileApi.h"

#include <cstring>
#include <utility>

using namespace win32;

namespace Nkruaf {

namespace {

// Stores value least significant byte first, whatever the machine's order: 40 in 4 bytes becomes
// 28 00 00 00 in hexadecimal. Nothing is checked here, so the caller must make sure that at +
// bytes lies within the buffer.
void PutWord(TKRUByteArray& buffer, size_t at, DWORD value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        buffer[at + size_t(i)] = static_cast<unsigned char>(value >> (8 * i));
}

} // namespace

// --- TKRUPECertificate --------------------------------------------------------

TKRUPECertificate::TKRUPECertificate() : Buffer(WIN_CERTIFICATE_HEADER_SIZE, 0)
{
    PutWord(Buffer, 0, WIN_CERTIFICATE_HEADER_SIZE, 4);
}

void TKRUPECertificate::Swap(TKRUPECertificate& other)
{
    Buffer.swap(other.Buffer);
    std::swap(Index, other.Index);
}

void TKRUPECertificate::InitData(DWORD index, const unsigned char* data, unsigned int size)
{
    Index = index;
    SetData(data, size);
}

// The resize keeps the first 8 bytes, and only the length among them is rewritten: 100 bytes of
// data give a buffer and a stored length of 108. data must not point into this entry's own buffer,
// which the resize may move. With size 0 it is not read and may be null.
void TKRUPECertificate::SetData(const unsigned char* data, unsigned int size)
{
    Buffer.resize(WIN_CERTIFICATE_HEADER_SIZE + size_t(size));
    PutWord(Buffer, 0, DWORD(Buffer.size()), 4);
    if (size)
        std::memcpy(Buffer.data() + WIN_CERTIFICATE_HEADER_SIZE, data, size);
}

// The pointer leads into Buffer, so a later SetData, swap or assignment can leave it dangling.
WIN_CERTIFICATE* TKRUPECertificate::GetCertificate() { return reinterpret_cast<WIN_CERTIFICATE*>(Buffer.data()); }

unsigned int TKRUPECertificate::GetDataSize() const
{
    return unsigned(Buffer.size() - WIN_CERTIFICATE_HEADER_SIZE);
}

unsigned char* TKRUPECertificate::GetData() { return Buffer.data() + WIN_CERTIFICATE_HEADER_SIZE; }

// --- TKRUPEImage --------------------------------------------------------------

TKRUPEImage::TKRUPEImage(const rtl::UnicodeString& fileName, bool readOnly)
{
    try {
        LoadCertificateData(fileName, readOnly);
    } catch (...) {
        Clear(); // no destructor runs for a constructor that throws
        throw;
    }
}

TKRUPEImage::~TKRUPEImage() { Clear(); }

void TKRUPEImage::Clear()
{
    delete Stream;
    Stream = nullptr;
    // With the name forgotten, the next load of the same file opens it again instead of relying on
    // the stream just deleted.
    FileName = rtl::UnicodeString();
    Certificates.clear();
}

HANDLE TKRUPEImage::OpenHandle() const
{
    if (!Stream)
        throw EKRUException(rtl::LoadResString(E_FileNotOpen));
    return Stream->Handle();
}

unsigned int TKRUPEImage::LoadCertificateData(const rtl::UnicodeString& fileName, bool readOnly)
{
    // readOnly counts only when a file is opened here. Loading the name already held keeps the
    // open stream with its access mode and merely reads the table again.
    if (KRUStringCompare(fileName, FileName) != 0) {
        Clear();
        FileName = fileName;
        const TKRUFileFlagsAndAttributes normal = TKRUFileFlagsAndAttributes() << ffaNormal;
        Stream = readOnly ? new TKRUFileStream(FileName, OPEN_EXISTING, GENERIC_READ,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE, normal, nullptr)
                          : new TKRUFileStream(FileName, OPEN_EXISTING, GENERIC_READ | GENERIC_WRITE, 0, normal,
                                               nullptr);
    }
    return EnumerateCertificates();
}

unsigned int TKRUPEImage::EnumerateCertificates()
{
    const HANDLE file = OpenHandle();
    Certificates.clear();
    DWORD count = 0;
    // This first call asks only for the number of entries, hence the null index array.
    if (!ImageEnumerateCertificates(file, CERT_SECTION_TYPE_ANY, &count, nullptr, 0))
        throw EKRUWin32Exception();
    for (DWORD index = 0; index < count; ++index) {
        // A new entry already has room for the 8-byte header, which the next call writes straight
        // into its buffer.
        Certificates.emplace_back();
        TKRUPECertificate& entry = Certificates.back();
        if (!ImageGetCertificateHeader(file, index, entry.GetCertificate())) {
            Certificates.pop_back();
            throw EKRUWin32Exception();
        }
        const DWORD length = entry.GetCertificate()->dwLength;
        if (length == 0)
            continue;
        // dwLength covers header and data, so this one buffer takes the whole entry.
        TKRUByteArray work(length);
        DWORD returned = length;
        if (!ImageGetCertificateData(file, index, reinterpret_cast<WIN_CERTIFICATE*>(work.data()), &returned))
            throw EKRUWin32Exception();
        // A length of 8 is accepted as an entry without data. A smaller one would make the
        // subtraction in GetDataSize wrap round to a huge number.
        if (returned != length || length < WIN_CERTIFICATE_HEADER_SIZE)
            throw EKRUWin32Exception(ERROR_INVALID_DATA, rtl::SysErrorMessage(ERROR_INVALID_DATA));
        // The whole entry as stored: its header came with the data.
        entry.Buffer = std::move(work);
        entry.Index = index;
    }
    return GetCount();
}

unsigned int TKRUPEImage::GetCount() const { return unsigned(Certificates.size()); }

TKRUPECertificate& TKRUPEImage::GetCertificateItem(unsigned int position) { return Certificates.at(position); }

TKRUPECertificate* TKRUPEImage::FindCertificate(unsigned int index)
{
    for (TKRUPECertificate& entry : Certificates)
        if (entry.Index == index)
            return &entry;
    return nullptr;
}

DWORD TKRUPEImage::AddCertificate(const unsigned char* data, unsigned int size)
{
    const HANDLE file = OpenHandle();
    TKRUPECertificate entry;
    PutWord(entry.Buffer, 4, 1, 2); // revision 1, type 0
    entry.SetData(data, size);
    // The whole entry goes to the file: a header alone would leave the
    // table claiming data it does not hold.
    DWORD index = 0;
    if (!ImageAddCertificate(file, entry.GetCertificate(), &index))
        throw EKRUWin32Exception();
    entry.Index = index;
    Certificates.push_back(std::move(entry));
    return index;
}

// Changes the file alone. The held entries and their indexes stay as they were until
// EnumerateCertificates runs.
void TKRUPEImage::DoDeleteCertificate(DWORD index)
{
    if (!ImageRemoveCertificate(OpenHandle(), index))
        throw EKRUWin32Exception();
}

unsigned int TKRUPEImage::DeleteCertificate(DWORD index)
{
    DoDeleteCertificate(index);
    return EnumerateCertificates();
}

// Appends all held entries before removing the old ones, so a refused addition can still be
// undone. With A and B held, the table grows to A, B, A', B', and two deletions at index 0 leave
// A', B'. This needs the file to hold as many entries as the list when the call begins.
unsigned int TKRUPEImage::UpdatePEHeader()
{
    const HANDLE file = OpenHandle();
    const DWORD held = DWORD(Certificates.size());
    for (TKRUPECertificate& entry : Certificates) {
        DWORD index = 0;
        if (ImageAddCertificate(file, entry.GetCertificate(), &index))
            continue;
        // Saved at once, because the calls that undo the additions can overwrite the thread's last
        // error.
        const DWORD error = GetLastError();
        // Take back the copies this call added, then report the refusal.
        EnumerateCertificates();
        // The added copies lie behind the old entries. With 2 held and one copy added, the count
        // is 3 and index 2 goes. Each deletion rereads the table, which brings GetCount down.
        while (GetCount() > held)
            DeleteCertificate(held);
        throw EKRUWin32Exception(error, rtl::SysErrorMessage(error));
    }
    // Index 0 each time, since the remaining entries move down after a removal. held was taken
    // beforehand because DeleteCertificate rebuilds the list.
    for (DWORD i = 0; i < held; ++i)
        DeleteCertificate(0);
    return EnumerateCertificates();
}

} // namespace Nkruaf

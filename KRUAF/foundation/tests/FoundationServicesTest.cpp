// The foundation's services as the system, configuration and data
// libraries call them: each call written the way those libraries write it,
// from inside the framework's namespace with the runtime's names in scope,
// and one result checked.
#include "foundation/Kruasmutils.h"
#include "foundation/Krubase64.h"
#include "foundation/Kruconsts.h"
#include "foundation/Krucslock.h"
#include "foundation/Krudatastorage.h"
#include "foundation/Krudatetimeutils.h"
#include "foundation/Krudynadvapi32.h"
#include "foundation/Krudyncredui.h"
#include "foundation/Krudyniphlpapi.h"
#include "foundation/Krudynkernel32.h"
#include "foundation/Krudynshlwapi.h"
#include "foundation/Krudynuser32.h"
#include "foundation/Krudynws2_32.h"
#include "foundation/Kruexceptionstrings.h"
#include "foundation/Krufilesearch.h"
#include "foundation/Krufileutils.h"
#include "foundation/Kruhandleguard.h"
#include "foundation/Krulibutils.h"
#include "foundation/Krulockpolicies.h"
#include "foundation/Krustreamutils.h"
#include "foundation/Krustrutils.h"
#include "foundation/Krusyncpolicies.h"
#include "foundation/Krusystemversion.h"
#include "foundation/Krutypeconversions.h"
#include "foundation/kruBasicStreams.h"
#include "foundation/kruBitMaskCalculator.h"
#include "foundation/kruCoreExceptions.h"
#include "foundation/kruDisableDelete.h"
#include "foundation/kruGenericOwnedList.h"
#include "foundation/kruManagedContainer.h"
#include "foundation/kruSharedMemory.h"
#include "foundation/kruStreamAdaptors.h"
#include "foundation/kruTypes.h"
#include "foundation/kruUpdateGuard.h"
#include "rtl/Encoding.h"
#include "rtl/Format.h"
#include "rtl/Streams.h"
#include "rtl/StringList.h"
#include "rtl/SysUtils.h"
#include "win32/Errors.h"
#include "win32/Modules.h"
#include "win32/Synch.h"
#include "win32/ThreadIds.h"
#include "win32/Time.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace Nkruaf {
namespace {

using namespace rtl;
using namespace win32;
using namespace Nkrugenerics;

// Checks the foundation's services through separate GoogleTest cases, each building its own
// objects and comparing a result or the type of exception raised. Within a case the order matters,
// because later checks use lists, streams and counters that earlier lines filled. State outside
// the cases is the read-only data folder named here, the static counter in Counted, and
// process-wide values such as the last error and the number of open handles. Two small classes
// derive from the framework's stream adaptor and data storage bases, so that public calls can be
// followed into the methods they override.
const UnicodeString kDataFolder = UnicodeString(RINGSIFT_TEST_DATA);

// The table covers exceptions built from text, caught through the base class, so a class that
// stopped deriving from EKRUException would escape the loop and fail the test. The lines after the
// loop cover those that carry a system error code.
TEST(FoundationServices, Exceptions)
{
    struct Case {
        // A callable rather than a stored exception: the throw then happens inside the try block
        // with its exact class, where an EKRUException member would slice it.
        std::function<void()> raise;
        const char16_t* message;
    };
    // Rows with arguments also pin how the message is put together: "Fn" and "Lib.dll" become
    // "Failed to load 'Fn' from 'Lib.dll'", while EKRUConfigIdentifierException shows its first
    // argument alone and leaves "Id" out of the text.
    const Case cases[] = {
        {[] { throw EKRUException(UnicodeString(u"text")); }, u"text"},
        {[] { throw EKRUThreadException(u"thread"); }, u"thread"},
        {[] { throw EKRUDebuggerException(u"debugger"); }, u"debugger"},
        {[] { throw EKRUEnvironmentException(u"environment"); }, u"environment"},
        {[] { throw EKRUResourceException(u"resource"); }, u"resource"},
        {[] { throw EKRUPingException(u"ping"); }, u"ping"},
        {[] { throw EKRUXMLException(u"xml"); }, u"xml"},
        {[] { throw EKRUCryptException(u"crypt"); }, u"crypt"},
        {[] { throw EKRURTTIException(u"rtti"); }, u"rtti"},
        {[] { throw EKRURegistryException(u"registry"); }, u"registry"},
        {[] { throw EKRUSharedMemoryException(u"shared"); }, u"shared"},
        {[] { throw EKRULockTimeout(); }, u"Unable to obtain Lock"},
        {[] { throw EKRUPipeCannotCreate(); }, u"Unable to create named pipe"},
        {[] { throw EKRUInvalidParameter(); }, u"Invalid Parameter"},
        {[] { throw EKRUDynLoadException(u"Fn", u"Lib.dll"); }, u"Failed to load 'Fn' from 'Lib.dll'"},
        {[] { throw EKRUConfigException(u"config"); }, u"config"},
        {[] { throw EKRUConfigIdentifierException(u"ident", u"Id"); }, u"ident"},
        {[] { throw EKRUConfigIdentifierNotExist(u"Id"); }, u"Identifier does not exist : 'Id'"},
        {[] { throw EKRUConfigUnableToCast(u"Id"); },
         u"Unable to cast to the required type for item/identifier : 'Id'"},
        {[] { throw EKRUControlIsAlreadyBound(u"Edit1"); }, u"Control is already bound : 'Edit1'"},
        {[] { throw EKRUControlIsNotBound(u"Edit1"); }, u"Control is not bound : 'Edit1'"},
        {[] { throw EKRUConfigSectionExistsException(u"S"); }, u"Section already exists: 'S'"},
        {[] { throw EKRUConfigSectionNotExistException(u"S"); }, u"Section does not exist: 'S'"},
        {[] { throw EKRUConfigKeyExistsException(u"K"); }, u"Key already exists: 'K'"},
        {[] { throw EKRUConfigKeyNotExistException(u"K"); }, u"Key does not exist: 'K'"},
        {[] { throw EKRUManagedConfigNoAssociation(); },
         u"TKRUManagedConfigBinder is not associated to a TKRUManagedConfig"},
        {[] { throw EKRUControlPropertyDoesNotExist(u"Text", u"TEdit"); },
         u"Property 'Text' does not exist for control 'TEdit'"},
        {[] { throw EKRUMathStringDivByZero(); }, u"TKRUMathString divide by zero"},
        {[] { throw EKRUMathStringInvalidDomainRange(); }, u"TKRUMathString invalid domain range"},
        {[] { throw EKRUMathStringInvalidValue(); }, u"TKRUMathString invalid value"},
        {[] { throw EKRUException(FormatWithArgs(LoadResString(E_FunctionNotAvailable), {u"Fn"})); },
         u"Function not available: 'Fn'"},
    };
    for (const Case& c : cases) {
        try {
            c.raise();
            // Reached when a row returns without throwing. It records a failure and does not leave
            // the loop, so the remaining rows still run.
            ADD_FAILURE() << "nothing raised";
        } catch (const EKRUException& e) {
            EXPECT_EQ(e.Message, UnicodeString(c.message));
            EXPECT_FALSE(e.HasErrorCode);
        }
    }

    // The exception below gets no code as an argument and takes the thread's last error, so
    // nothing that could change that value may come between the two lines.
    SetLastError(ERROR_FILE_NOT_FOUND);
    const EKRUWin32Exception win32Error;
    EXPECT_EQ(win32Error.ErrorCode, ERROR_FILE_NOT_FOUND);
    // A different code from the one before, so a value left over from the first check would be
    // noticed.
    SetLastError(ERROR_ACCESS_DENIED);
    const EKRUFileFolderException fileError(u"message", u"/path");
    EXPECT_EQ(fileError.ErrorCode, ERROR_ACCESS_DENIED);
    SetLastError(ERROR_FILE_NOT_FOUND);
    // Without a text of its own the message is the code in decimal: ERROR_FILE_NOT_FOUND is 2,
    // hence "2".
    EXPECT_EQ(EKRUCreateProcess().Message, UnicodeString(u"2"));
    // The DWORD argument selects construction from an error code, which sets HasErrorCode; the
    // exceptions built from text above leave it false.
    EXPECT_TRUE(EKRUException(DWORD(ERROR_FILE_NOT_FOUND)).HasErrorCode);
    EXPECT_EQ(EKRUNetworkError(ERROR_ACCESS_DENIED).ErrorCode, ERROR_ACCESS_DENIED);
}

TEST(FoundationServices, StringsTextsAndConversions)
{
    EXPECT_LT(KRUStringCompare(u"", u"a"), 0);
    EXPECT_EQ(KRUStringCompareIC(u"Call", u"CALL"), 0);
    const UnicodeString args[] = {u"one", u"two"};
    // Placeholders count from 1 and may stand in any order: <_2> takes args[1] and <_1> takes
    // args[0].
    EXPECT_EQ(FormatStringEx(u"<_2> <_1>", args, 2), UnicodeString(u"two one"));
    EXPECT_EQ(QuoteCommaText(u"a\"b"), UnicodeString(u"\"a\"b\""));
    // Positions count from 1 and case is ignored: in "Recording" the match starts at the third
    // letter.
    EXPECT_EQ(StringPosIC(u"Recording", u"CORD"), 3);

    TStringList lines;
    // The empty line between two breaks is kept, but the final break does not start another line:
    // "a", "" and "b" make three.
    TextToStrings(u"a\r\n\r\nb\r\n", &lines);
    EXPECT_EQ(lines.Count(), 3);

    TKRUByteArray bytes;
    StringToBuffer(AnsiString("abc"), &bytes);
    // The bytes of the text alone, with no terminating NUL.
    EXPECT_EQ(bytes.size(), 3u);
    EXPECT_EQ(UTF8StringToUTF16String(UTF16StringToUTF8String(u"\u00e9t\u00e9")), UnicodeString(u"\u00e9t\u00e9"));
    // The byte FF cannot occur in UTF-8, so the conversion raises instead of substituting a
    // character.
    EXPECT_THROW(UTF8StringToUTF16String(UTF8String(std::string("\xff"))), EKRUException);

    TKRUByteArray encoded;
    // Two bytes leave the last place of a three-byte group unused, which gives three characters
    // and one "=".
    EncodeBase64(TKRUByteArray{'M', 'a'}, &encoded);
    EXPECT_EQ(std::string(encoded.begin(), encoded.end()), "TWE=");
    TKRUByteArray decoded;
    DecodeBase64(encoded, &decoded);
    // Decoding does not recover the original length: four characters give three bytes, and the
    // padded place comes back as 0. A caller that needs the exact length has to keep it
    // separately.
    EXPECT_EQ(decoded, (TKRUByteArray{'M', 'a', 0}));

    EXPECT_EQ(ConvertToString(-12), UnicodeString(u"-12"));
    EXPECT_EQ(ConvertToString(true), UnicodeString(u"1"));
    int number = 0;
    ConvertFromString(u"42", &number);
    EXPECT_EQ(number, 42);
    unsigned value = 0;
    // The number is above 4294967295, the largest 32-bit unsigned value; it is refused rather than
    // wrapped.
    EXPECT_THROW(ConvertFromString(u"99999999999", &value), EConvertError);

    TKRUWStringQ queue;
    // Uses the three lines split above; the empty one is carried over too, so the queue also has
    // three.
    ConvertToWStringQ(&lines, &queue);
    EXPECT_EQ(queue.size(), 3u);

    EXPECT_EQ(FileTimeToDateTime(FILETIME{}, false), cNullDate);
    // A TDateTime counts days, so 1/24 is one hour: 3600 seconds of 1000 milliseconds.
    EXPECT_EQ(DateTimeToMSecs(TDateTime(1.0 / 24)), 3600000.0);
    EXPECT_EQ(cCRLF, UnicodeString(u"\r\n"));
    EXPECT_EQ(cMSecsPerMin, 60000);
    EXPECT_FALSE(cDateTimeFormat.IsEmpty());
    EXPECT_FALSE(cDateSeparator.IsEmpty());
    EXPECT_FALSE(cTimeSeparator.IsEmpty());

    // 2026-12-13 is a Sunday: the framework counts from 0, the runtime from 1.
    const TDateTime sunday = EncodeDate(2026, 12, 13);
    // Unqualified, the call reaches the framework's function; the runtime's needs its rtl prefix.
    // Mixing them up shifts the day by one without any error.
    EXPECT_EQ(DayOfWeek(sunday), 0);
    EXPECT_EQ(rtl::DayOfWeek(sunday), 1);

    EXPECT_EQ(FormatWithArgs(u"%s has %d calls", {UnicodeString(u"Line 1"), 3}), UnicodeString(u"Line 1 has 3 calls"));
    EXPECT_EQ(FormatWithArgs(u"'%s'", UnicodeString(u"x")), UnicodeString(u"'x'"));
}

// Counts destructor runs in a static shared by its instances, so the total can still be read after
// a container and its objects are gone. Instances on the stack count as well when their scope
// ends.
struct Counted {
    virtual ~Counted() { ++deleted; }
    static inline int deleted = 0;
};

// The inner blocks end the life of a container or guard before the next check, which then sees
// what its destructor did.
TEST(FoundationServices, ContainersAndGuards)
{
    TKRUByteArray bytes(2);
    bytes.resize(4);
    EXPECT_EQ(bytes[3], 0);
    TKRUStringQ strings{u"a"};
    TKRUGUIDQ guids(1);
    EXPECT_EQ(strings.size() + guids.size(), 2u);

    TKRUStringList list;
    list->Add(u"b");
    TKRUStringList copy(list);
    EXPECT_TRUE(copy == list);
    // IndexOf ignores case here and finds "b" at 0, unlike the comparison above, which is
    // case-sensitive.
    EXPECT_EQ(list.Get()->IndexOf(u"B"), 0);

    // The literal's own terminator supplies the second NUL after "two". The constructor looks for
    // that pair to find the end, so the written "\0" must stay.
    const char16_t block[] = u"one\0two\0";
    TKRUDoubleNullTerminatedList multi(block);
    TStringList names;
    multi.CopyTo(&names);
    EXPECT_EQ(names.Count(), 2);

    // The counter is static, so it is set to zero before the first counted object is made.
    Counted::deleted = 0;
    {
        TKRUGenericOwnedList<Counted*, TKRUOwnObjectsPolicy> owned;
        EXPECT_TRUE(owned.Add(new Counted));
        EXPECT_EQ(owned.Count(), 1u);
        TKRUGenericOwnedList<int, TKRUNoOwnObjectsPolicy> values;
        values.Add(1);
        EXPECT_EQ(values[0], 1);
        TKRUGenericOwnedList<void*, TKRUNetBufferObjectsPolicy> buffers;
        buffers.Add(nullptr);
    }
    // One object was handed to the owning list, and leaving the block freed it.
    EXPECT_EQ(Counted::deleted, 1);

    {
        TKRUManagedContainer<std::map<int, Counted*>, TKRUNoLockPolicy, TKRUOwnPairSecondObjectsPolicy,
                             TKRUNoAssignmentPolicy>
            index;
        index[1] = new Counted;
        // Under TKRUNoLockPolicy these calls report success without being balanced: two locks are
        // followed by a single Unlock.
        EXPECT_TRUE(index.Lock(100));
        EXPECT_TRUE(index.AttemptLock(100, 1));
        EXPECT_TRUE(index.Unlock());
        EXPECT_NE(index.find(1), index.end());
    }
    // The counter was not reset in between: one from the list and one from the map, whose policy
    // frees the second half of each pair.
    EXPECT_EQ(Counted::deleted, 2);

    // This object lives on the stack and must not be deleted through the handle; it is declared
    // first, so it outlives the handle.
    Counted object;
    const TKRUDisableDelete<Counted> handle(&object);
    EXPECT_EQ(handle.Get(), &object);

    TKRUBitMaskCalculator<TKRUSuiteType, std::uint16_t> suites;
    EXPECT_EQ(suites.Include(TKRUSuiteType::Enterprise).Mask(), VER_SUITE_ENTERPRISE);

    {
        // The guard calls EndUpdate on names when the block ends, so names must live longer than
        // the guard.
        TKRUStringsGuard guard(&names);
        names.Add(u"three");
    }
    // CopyTo left two strings, and the guarded block added one.
    EXPECT_EQ(names.Count(), 3);

    // Taken just before the guard. Code added between the two counts must not leave a handle open,
    // or the comparison fails.
    const size_t handles = OpenHandleCount();
    {
        TKRUHandleGuard guard(CreateEventW(nullptr, true, false, nullptr));
        EXPECT_NE(guard.Get(), INVALID_HANDLE_VALUE);
    }
    EXPECT_EQ(OpenHandleCount(), handles);

    TCriticalSection section;
    {
        // The lock needs a name: an unnamed temporary would be destroyed, and the section left, at
        // the end of the same statement.
        TKRUCSLock lock(&section);
    }
    EXPECT_TRUE(section.TryEnter());
    // Pairs with the successful TryEnter, so the section is not still held when it is destroyed.
    section.Release();
    TKRUCriticalSectionSyncPolicy sync;
    sync.BeginRead();
    sync.EndRead();
    TKRUMutexLockPolicy mutex;
    EXPECT_TRUE(mutex.AttemptLock(10, 1));
    EXPECT_TRUE(mutex.Unlock());
    EXPECT_TRUE(TKRUNoLockPolicy().Lock(0));
}

// An IStream over bytes in memory, as the framework's adaptors are built.
class MemoryIStream : public TKRUBaseIStreamAdaptor {
protected:
    // Gives what is left when more is asked for: with 3 bytes held and the position at 1, a
    // request for 10 returns 2, and at the end it returns 0.
    std::uint32_t DoRead(void* buffer, std::uint32_t count) override
    {
        const std::uint32_t n = std::min<std::uint32_t>(count, std::uint32_t(bytes_.size() - position_));
        std::memcpy(buffer, bytes_.data() + position_, n);
        position_ += n;
        return n;
    }
    std::uint32_t DoWrite(const void* buffer, std::uint32_t count) override
    {
        // Taking the larger size keeps the tail when writing in the middle: 3 bytes at position 2
        // of 10 leave the size at 10, while at position 9 it grows to 12.
        bytes_.resize(std::max<size_t>(bytes_.size(), position_ + count));
        std::memcpy(bytes_.data() + position_, buffer, count);
        position_ += count;
        return count;
    }
    // Origin 0 counts from the start, 1 from the current position and other values from the end.
    // The sum is signed, so with 3 bytes held, origin 2 and a move of -1 give position 2.
    std::uint64_t DoSeek(std::uint16_t origin, std::int64_t move) override
    {
        position_ = size_t((origin == 0 ? 0 : origin == 1 ? std::int64_t(position_) : std::int64_t(bytes_.size())) + move);
        return position_;
    }
    void DoSetSize(std::uint64_t size) override { bytes_.resize(size); }
    std::uint64_t DoCopyTo(com::IStream*, std::uint64_t) override { return 0; }

private:
    TKRUByteArray bytes_;
    // Offset of the next read or write; both move it forward by the bytes they handled.
    size_t position_ = 0;
};

// Adds up the block sizes that reach DoReceivedData, which shows that ProcessData passes its input
// on to the derived class.
class CountingStorage : public TKRUBaseDataStorage {
public:
    std::uint32_t received = 0;

protected:
    void DoReceivedData(const unsigned char*, std::uint32_t size) override { received += size; }
};

TEST(FoundationServices, Streams)
{
    TKRUFileStream file(kDataFolder + u"/module/loader.rc", OPEN_EXISTING, GENERIC_READ, FILE_SHARE_READ,
                        TKRUFileFlagsAndAttributes(), nullptr);
    // An ASSERT rather than an EXPECT, since size and seek have no meaning without an open file.
    ASSERT_NE(file.Handle(), INVALID_HANDLE_VALUE);
    EXPECT_GT(file.GetSize(), 0);
    EXPECT_EQ(file.Seek(0, smEnd), file.GetSize());
    // Opening a missing file does not raise: the handle is invalid and the error appears on first
    // use, here in GetSize. Callers have to check Handle() themselves.
    TKRUFileStream missing(kDataFolder + u"/none", OPEN_EXISTING, GENERIC_READ, 0, TKRUFileFlagsAndAttributes(),
                           nullptr);
    EXPECT_EQ(missing.Handle(), INVALID_HANDLE_VALUE);
    EXPECT_THROW(missing.GetSize(), EKRUWin32Exception);

    TMemoryStream memory;
    WriteLn(&memory, u"line", cCRLF, EncodingFormatAsTEncoding(efUTF8));
    // Four letters and CR LF make 6 bytes, so no byte-order mark is written for UTF-8.
    EXPECT_EQ(memory.Size(), 6);
    TKRUByteArray content;
    EXPECT_EQ(CopyStreamToBuffer(&memory, &content), 6);
    EXPECT_EQ(content[4], '\r');
    EXPECT_EQ(EncodingFormatAsTEncoding(efDefault), TEncoding::Default);
    memory.SetPosition(0);
    TKRUByteArray read;
    // A count of 0 stands for the whole content, not for nothing: from position 0 it reads 6
    // bytes.
    ReadBuffer(&memory, &read, 0);
    EXPECT_EQ(read.size(), 6u);
    EXPECT_EQ(WriteBuffer(&memory, "ab", 2), 2);

    // The constness of the buffer picks the form.
    const char constant[4] = {'r', 'e', 'a', 'd'};
    TKRUVoidStream readOnly(static_cast<const void*>(constant), 4);
    EXPECT_TRUE(readOnly.GetReadOnly());
    char writable[4] = {};
    TKRUVoidStream target(static_cast<void*>(writable), 4);
    EXPECT_FALSE(target.GetReadOnly());
    target.WriteBuffer("data", 4);
    EXPECT_EQ(std::string(writable, 4), "data");
    // The four bytes are used up, so one more would need a larger buffer; the stream raises
    // instead of writing past the array.
    EXPECT_THROW(target.WriteBuffer("x", 1), EKRUException);

    auto* adaptor = new MemoryIStream;
    // The test's own reference, given back by the last Release. It keeps the adaptor alive after
    // the view in the inner block is gone.
    adaptor->AddRef();
    {
        TKRUIStreamAsTStream view(adaptor);
        // Travels through the view and the adaptor to DoWrite; the Seek below reaches DoSeek the
        // same way.
        view.WriteBuffer("xyz", 3);
        EXPECT_EQ(view.Seek(0, soBeginning), 0);
    }
    void* unknown = nullptr;
    EXPECT_EQ(adaptor->QueryInterface(com::IID_IStream, &unknown), S_OK);
    // A successful QueryInterface adds a reference, which has to be released separately from the
    // test's own.
    static_cast<com::IUnknown*>(unknown)->Release();
    adaptor->Release();

    CountingStorage storage;
    const unsigned char data[3] = {1, 2, 3};
    storage.ProcessData(data, 3);
    EXPECT_EQ(storage.received, 3u);
}

TEST(FoundationServices, FilesAndFolders)
{
    EXPECT_TRUE(FileExists(kDataFolder + u"/module/loader.rc"));
    // A folder is not a file, even though the path exists.
    EXPECT_FALSE(FileExists(kDataFolder));
    EXPECT_TRUE(DirExists(kDataFolder));
    TStringList failed;
    // Having no matching file counts as success. The pattern must go on matching nothing, because
    // other cases read this folder.
    EXPECT_TRUE(PurgeFiles(u"*.nothing", kDataFolder, true, Now(), &failed));
    EXPECT_EQ(GetApplicationPath(true), IncludeTrailingPathDelimiter(GetApplicationPath(false)));
    EXPECT_EQ(ResolveRelativePath(u"/app/bin", u"../logs"), UnicodeString(u"/app/logs"));
}

TEST(FoundationServices, SystemLibraries)
{
    TKRUDLLLoader loader;
    EXPECT_FALSE(loader.GetIsLoaded());
    // A library that cannot be found is reported by the return value, not by an exception.
    EXPECT_FALSE(loader.LoadLibraryW(u"NoSuchLibrary.dll", true));
    // Each wrapper is a temporary that lives until the end of its statement, long enough to look
    // at the function pointer.
    EXPECT_NE(TKRUKernel32().GetComputerNameW, nullptr);
    EXPECT_NE(TKRUUser32().EnumWindows, nullptr);
    EXPECT_NE(TKRUAdvapi32().GetUserNameW, nullptr);
    EXPECT_TRUE(TKRUShlwapi().GetIsLoaded());
    EXPECT_TRUE(TKRUIphlpapi().GetIsLoaded());
    EXPECT_TRUE(TKRUWs2_32().GetIsLoaded());
    EXPECT_TRUE(TKRUCredUI().GetIsLoaded());

    const HANDLE icmp = KRUIcmpCreateFile();
    EXPECT_NE(icmp, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(KRUIcmpCloseHandle(icmp));
    const HANDLE icmp6 = KRUIcmp6CreateFile();
    EXPECT_NE(icmp6, INVALID_HANDLE_VALUE);
    KRUIcmpCloseHandle(icmp6);
    // Null handles and empty buffers yield 0 replies, so these calls test the wrappers without
    // needing a network.
    EXPECT_EQ(KRUIcmpSendEcho(nullptr, 0, nullptr, 0, nullptr, nullptr, 0, 0), 0u);
    EXPECT_EQ(KRUIcmpSendEcho2Ex(nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr, 0, nullptr, nullptr, 0, 0), 0u);
    EXPECT_EQ(KRUIcmp6SendEcho2(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, 0, 0),
              0u);
    EXPECT_EQ(KRUIcmp6ParseReplies(nullptr, 0), 0u);
    EXPECT_FALSE(KRUGetIpErrorString(IP_REQ_TIMED_OUT).IsEmpty());

    const TKRUSystemVersion version;
    // Which system runs the test is unknown, so what is checked is that the two answers exclude
    // each other.
    EXPECT_FALSE(version.GetIsWinXP() && version.GetIsWinVista());
    TKRUComparisonTest test;
    // The << operator can be chained, and each item adds its field to TypeMask, which the next
    // check sees as both bits joined.
    test << TKRUComparisonItem(VER_MAJORVERSION, VER_GREATER_EQUAL) << TKRUComparisonItem(VER_MINORVERSION, VER_GREATER_EQUAL);
    EXPECT_EQ(test.TypeMask, VER_MAJORVERSION | VER_MINORVERSION);
    EXPECT_TRUE(NTOperatingSystemCompare(TKRUOSProfile(osWinXP), test));

    std::uint32_t registers[4] = {};
    // On a processor without CPUID the block is skipped and the test still passes.
    if (AsmIsCPUIDAvailable()) {
        AsmCPUID(registers, 0);
        EXPECT_NE(registers[1], 0u); // the vendor text
    }
}

TEST(FoundationServices, SharedMemoryComponentsAndResources)
{
    // The process id keeps two test runs at the same time from meeting on one shared name.
    const UnicodeString name = u"FoundationServices" + IntToStr(int(GetCurrentProcessId()));
    TKRUSharedMemory memory;
    ASSERT_TRUE(memory.Create(name, 64, smmReadWrite, nullptr));
    EXPECT_TRUE(TKRUSharedMemory::MemoryExists(name));
    EXPECT_NE(memory.View, nullptr);
    memory.Close();
    // The name is gone once the section is closed, which also shows that the MemoryExists call
    // above kept nothing open.
    EXPECT_FALSE(TKRUSharedMemory::MemoryExists(name));

    TKRUComponentNotificationSink sink(nullptr);
    // Created without an owner, so the test itself may delete it.
    auto* observed = new TComponent(nullptr);
    sink.AddObserved(observed);
    EXPECT_EQ(sink.ObservedComponents()->GetCount(), 1);
    // The destructor notifies the sink. No OnObservedDestroyed handler is set to keep the item, so
    // it is deleted and the count falls to 0.
    delete observed;
    EXPECT_EQ(sink.ObservedComponents()->GetCount(), 0);

    EXPECT_EQ(ResourceValueFromType(RT_RCDATA), rtvRCData);
    // 13 lies in the gap between rtvGroupCursor (12) and rtvGroupIcon (14), so it is a number
    // without a type.
    EXPECT_THROW(ResourceValueFromType(MAKEINTRESOURCEW(13)), EKRUException);
    // The address of a literal lies above the range for numeric ids, so it is read as a name.
    EXPECT_TRUE(TKRUResourceType(u"NAMED").IsString);

    // Ties the module name to the test module's path, so it must come before the load below.
    SetModulePath(u"FoundationServices.dll", RINGSIFT_TEST_MODULE);
    const HMODULE module = win32::LoadLibraryW(u"FoundationServices.dll");
    ASSERT_NE(module, nullptr);
    TKRUByteArray bytes;
    EXPECT_TRUE(LoadResourceData(rtvRCData, 7, &bytes, module));
    TMemoryStream stream;
    EXPECT_TRUE(LoadResourceData(rtvRCData, u"Settings", &stream, false, module));
    // Entry 7 and the entry "Settings" are expected to have the same length in the test module;
    // changing one of them there breaks this check.
    EXPECT_EQ(stream.Size(), std::int64_t(bytes.size()));
    std::uint32_t size = 0;
    EXPECT_TRUE(LoadResourceData(rtvRCData, 7, nullptr, &size, module));
    EXPECT_EQ(size, bytes.size());
    // Released after the last lookup, since the calls above need the module loaded.
    FreeLibrary(module);
}

} // namespace
} // namespace Nkruaf

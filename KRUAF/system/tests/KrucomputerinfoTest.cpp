/*
 * Checks the functions that report on the machine: volume serials, MAC addresses, processor
 * identity, and local names and addresses. Where the answer depends on the hardware, it is
 * compared with a second source, such as /proc/cpuinfo, or only its form is checked.
 * SystemLibraries redirects the system library names while a test runs, and one test uses an IP
 * helper with known cards, so that exact addresses can be expected.
 */
#include "system/Krucomputerinfo.h"

#include "foundation/kruCoreExceptions.h"
#include "rtl/StringList.h"
#include "testsupport/PrivateHostName.h"
#include "win32/Drives.h"
#include "win32/Environment.h"
#include "win32/Errors.h"
#include "win32/Modules.h"
#include "win32/Network.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace Nkruaf;

namespace {

std::string narrow(const rtl::UnicodeString& text) { return rtl::AnsiString(text).c_str(); }

// Maps the system libraries to the build's stand-ins for one test, the IP
// helper library to the given one, and puts back what was mapped before.
class SystemLibraries {
public:
    explicit SystemLibraries(const std::string& iphlpapi = std::string(RINGSIFT_SYSTEM_DLL_DIR) + "/libiphlpapi.so")
    {
        map(u"kernel32", std::string(RINGSIFT_SYSTEM_DLL_DIR) + "/libkernel32.so");
        map(u"advapi32", std::string(RINGSIFT_SYSTEM_DLL_DIR) + "/libadvapi32.so");
        map(u"iphlpapi", iphlpapi);
    }
    ~SystemLibraries()
    {
        // Each name is mapped once per object, so the order of restoring does not matter.
        for (const auto& [name, path] : before_)
            win32::SetModulePath(name, path);
    }

private:
    void map(const std::u16string& name, const std::string& path)
    {
        // The old path has to be read before it is overwritten in the next step.
        before_.emplace_back(name, win32::GetModulePath(name));
        win32::SetModulePath(name, path);
    }

    std::vector<std::pair<std::u16string, std::string>> before_;
};

TEST(ComputerInfo, DriveLetters)
{
    EXPECT_EQ(VolumeSerialNumber(u'c'), VolumeSerialNumber(u'C'));
    win32::DWORD serial = 0;
    ASSERT_TRUE(win32::GetVolumeInformationW(u"C:\\", nullptr, 0, &serial, nullptr, nullptr, nullptr, 0));
    // Four hex digits, a dash, four more and the terminator fill the 10 bytes exactly: serial
    // 0x1234ABCD reads "1234-abcd".
    char expected[10];
    std::snprintf(expected, sizeof expected, "%.4x-%.4x", serial >> 16, serial & 0xFFFF);
    EXPECT_EQ(narrow(VolumeSerialNumber(u'C')), expected);
    EXPECT_EQ(VolumeSerialNumber(u'Y'), u""); // no such drive
    // A digit, a punctuation mark and a letter outside A to Z: all three must be refused, unlike
    // the valid but unused Y, which gives an empty text.
    for (win32::WCHAR bad : {u'1', u':', u'\u00c4'}) {
        EXPECT_THROW(VolumeSerialNumber(bad), EKRUException);
        EXPECT_THROW(HDDSerialNumber(bad), EKRUException);
    }
    try {
        VolumeSerialNumber(u'1');
    } catch (const EKRUException& e) {
        EXPECT_EQ(e.Message, u"Invalid drive letter");
    }
}

TEST(ComputerInfo, MACAddressesFromTheIPHelper)
{
    SystemLibraries libraries(RINGSIFT_STUB_IPHLPAPI);
    TKRUMACAddressList list;
    ASSERT_EQ(GetMACAddresses(&list), 2);
    // The all-zero card is left out, index 3 keeps the card listed last, and
    // the 8-byte address comes under the low 16 bits of its index.
    EXPECT_EQ(list.at(3), u"aa-bb-cc-dd-ee-01");
    EXPECT_EQ(list.at(7), u"02-00-5e-10-00-00-00-01");
    // Eight bytes take 16 hex digits and 7 dashes, 23 characters, so the address is not cut to the
    // usual six bytes.
    EXPECT_EQ(list.at(7).Length(), 23);

    rtl::TStringList lines;
    // This overload empties the list before filling it, so the old line must be gone.
    lines.Add(u"stale");
    EXPECT_EQ(GetMACAddresses(&lines), 2);
    EXPECT_EQ(lines[0], u"aa-bb-cc-dd-ee-01");
    EXPECT_EQ(lines[1], u"02-00-5e-10-00-00-00-01");

    // The stored text is lower case, so the lookup has to ignore case.
    EXPECT_TRUE(MACAddressExists(u"AA-BB-CC-DD-EE-01"));
    EXPECT_FALSE(MACAddressExists(u"00-00-00-00-00-00"));
    EXPECT_FALSE(MACAddressExists(u"00-1a-2b-3c-4d-5e")); // replaced by the later card
}

TEST(ComputerInfo, MACAddressesOfThisMachineAreWellFormed)
{
    SystemLibraries libraries;
    win32::ULONG size = 0;
    TKRUMACAddressList list;
    // A null buffer of size 0 only asks for the status. A machine without adapters is a valid
    // case, in which GetMACAddresses must throw.
    if (win32::GetAdaptersInfo(nullptr, &size) == win32::ERROR_NO_DATA) {
        EXPECT_THROW(GetMACAddresses(&list), EKRUWin32Exception); // no adapter at all
        return;
    }
    GetMACAddresses(&list);
    // Accepts addresses of any length, but not an empty text or a trailing dash.
    const std::regex pattern("([0-9a-f]{2}-)*[0-9a-f]{2}");
    for (const auto& [key, text] : list)
        EXPECT_TRUE(std::regex_match(narrow(text), pattern)) << narrow(text);
}

TEST(ComputerInfo, CPUVendorMatchesTheKernels)
{
    ASSERT_TRUE(IsCPUIDAvailable());
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line, vendor;
    while (std::getline(cpuinfo, line))
        if (line.rfind("vendor_id", 0) == 0) {
            // Skips the colon and the blank after it.
            vendor = line.substr(line.find(':') + 2);
            break;
        }
    if (vendor.empty())
        GTEST_SKIP() << "no vendor_id in /proc/cpuinfo";
    EXPECT_EQ(narrow(GetCPUType()), vendor);
    // Four registers of eight hex digits each, joined by dashes, make 35 characters.
    const std::string leaf0 = narrow(GetCPUID(0));
    EXPECT_TRUE(std::regex_match(leaf0, std::regex("[0-9A-F]{8}(-[0-9A-F]{8}){3}"))) << leaf0;
}

TEST(ComputerInfo, LocalNamesAndAddresses)
{
    SystemLibraries libraries;
    const rtl::UnicodeString computer = GetComputerNameW();
    ASSERT_FALSE(computer.IsEmpty());
    EXPECT_TRUE(HostNameIsLocal(computer.LowerCase()));
    EXPECT_FALSE(HostNameIsLocal(computer + u"x"));
    EXPECT_FALSE(GetUserNameW().IsEmpty());
    EXPECT_GT(GetPageSize(), 0u);
    EXPECT_GE(GetAllocationGranularity(), GetPageSize());

    rtl::UnicodeString host;
    rtl::TStringList addresses;
    // GetLocalAddresses appends, so this entry must remain in first place and the machine's
    // addresses start at index 1.
    addresses.Add(u"kept");
    ASSERT_TRUE(GetLocalAddresses(&host, &addresses));
    EXPECT_FALSE(host.IsEmpty());
    ASSERT_GE(addresses.Count(), 2);
    EXPECT_EQ(addresses[0], u"kept");
    EXPECT_EQ(addresses.IndexOf(u"127.0.1.1"), -1); // the hosts file's answer is not the machine's
    EXPECT_TRUE(IPAddressIsLocal(addresses[1]));
    // An extra digit makes a longer text that still begins with a local address, so a comparison
    // by prefix would wrongly accept it.
    EXPECT_FALSE(IPAddressIsLocal(addresses[1] + u"9"));
    // Every Winsock start made by the calls above must have been matched by a cleanup.
    EXPECT_EQ(win32::WSAStartupCount(), 0);
}

// Cloud machines have host names longer than a NetBIOS name.
TEST(ComputerInfo, ALongHostNameIsLocal)
{
    SystemLibraries libraries;
    struct {
        bool entered = false;
        rtl::UnicodeString computer;
        // other starts as true because false is the answer expected of it; a check that never ran
        // cannot pass.
        bool whole = false, upper = false, netBIOS = false, other = true;
    } seen;
    // The thread only collects results. They are judged after the join, because GTEST_SKIP inside
    // the lambda would leave the lambda and not the test.
    std::thread([&] {
        seen.entered = testsupport::EnterPrivateHostName("ringsift-test-host-1"); // 20 characters
        if (!seen.entered)
            return;
        seen.computer = GetComputerNameW();
        seen.whole = HostNameIsLocal(u"ringsift-test-host-1");
        seen.upper = HostNameIsLocal(u"RINGSIFT-TEST-HOST-1");
        seen.netBIOS = HostNameIsLocal(u"ringsift-test-h");
        seen.other = HostNameIsLocal(u"ringsift-test-host-2");
    }).join();
    if (!seen.entered)
        GTEST_SKIP() << "no private host name (needs root)";
    // A NetBIOS name holds 15 characters, so the 20-character host name is cut after the 'h' and
    // put in upper case. Both the whole name and this short form must count as local.
    EXPECT_EQ(seen.computer, u"RINGSIFT-TEST-H");
    EXPECT_TRUE(seen.whole);
    EXPECT_TRUE(seen.upper);
    EXPECT_TRUE(seen.netBIOS);
    EXPECT_FALSE(seen.other);
}

} // namespace

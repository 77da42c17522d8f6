/*
 * Tests loading a module by its mapped name, looking up its exports and path, and reading and
 * enumerating its resources. The fixture maps TestModule.dll to the library built for these tests
 * and clears the mapping afterwards. Loads are counted for the whole process, so each test gives
 * back what it loaded. The enumeration callbacks receive a vector's address as their parameter and
 * append a line per call, which the test compares as a whole.
 */
#include "win32/Modules.h"

#include "win32/CodePages.h"
#include "win32/Errors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace win32;

namespace {

class ModulesTest : public ::testing::Test {
protected:
    void SetUp() override { SetModulePath(u"TestModule.dll", RINGSIFT_TEST_MODULE); }
    // An empty path is also what GetModulePath gives for a name without a mapping, so this returns
    // the name to that state.
    void TearDown() override { SetModulePath(u"TestModule.dll", ""); }
};

TEST_F(ModulesTest, LoadsMappedLibraryAndResolvesExports)
{
    // Names match regardless of case and with or without the .dll ending; the calls below rely on
    // the same rule.
    EXPECT_EQ(GetModulePath(u"testmodule"), RINGSIFT_TEST_MODULE);
    EXPECT_EQ(GetModulePath(u"NoSuchModule.dll"), "");
    HMODULE module = LoadLibraryW(u"testmodule.DLL");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(LoadLibraryW(u"TestModule"), module); // counted, not loaded again
    EXPECT_EQ(GetModuleHandleW(u"TESTMODULE.dll"), module);

    // The cast has to agree with the export's real signature, as nothing checks it.
    auto answer = reinterpret_cast<int (*)()>(GetProcAddress(module, "ringsift_test_answer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    // Cleared so that the code read below can come only from the failed lookups.
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(module, "no_such_export"), nullptr);
    // Only the module's own entry points, not those of the C library it uses.
    EXPECT_EQ(GetProcAddress(module, "malloc"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    // Read twice, since reading the error must not clear it.
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    // A pointer whose value fits in the low word is an ordinal, here 3, and not the address of a
    // name.
    EXPECT_EQ(GetProcAddress(module, reinterpret_cast<LPCSTR>(uintptr_t(3))), nullptr);

    WCHAR name[512];
    const DWORD length = GetModuleFileNameW(module, name, 512);
    // The returned length leaves out the terminator, or this comparison would fail.
    EXPECT_EQ(PathToNative(std::u16string(name, length)), RINGSIFT_TEST_MODULE);
    WCHAR small[4];
    // A name that does not fit returns the full buffer size, 4, and sets the error; one that fits
    // returns less than the size.
    EXPECT_EQ(GetModuleFileNameW(module, small, 4), 4u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

    // Two loads were counted and GetModuleHandleW added none. The first free therefore keeps the
    // module, the second unloads it and the third is refused.
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(GetModuleHandleW(u"TestModule.dll"), module);
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(GetModuleHandleW(u"TestModule.dll"), nullptr);
    EXPECT_FALSE(FreeLibrary(module));
}

TEST_F(ModulesTest, ProgramHandle)
{
    HMODULE program = GetModuleHandleW(nullptr);
    ASSERT_NE(program, nullptr);
    WCHAR viaHandle[512], viaNull[512];
    const DWORD length = GetModuleFileNameW(program, viaHandle, 512);
    ASSERT_GT(length, 0u);
    ASSERT_EQ(GetModuleFileNameW(nullptr, viaNull, 512), length);
    EXPECT_EQ(std::u16string(viaHandle, length), std::u16string(viaNull, length));
    // Freeing the program's handle succeeds but unloads nothing.
    EXPECT_TRUE(FreeLibrary(program));
    EXPECT_EQ(GetModuleHandleW(nullptr), program);
}

TEST_F(ModulesTest, OnlyMappedNamesOrAbsolutePathsLoad)
{
    // Whatever lies in the current folder or on a search path is never used.
    for (const char16_t* name : {u"Nowhere.dll", u"./libx.so", u"sub\\TestModule.dll",
                                 u"C:\\Windows\\TestModule.dll", u"libc.so.6", u""}) {
        // Reset for each name, so that the code left by one failure cannot pass for the next.
        SetLastError(0);
        EXPECT_EQ(LoadLibraryW(name), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    }
    // Loaded by its absolute path, the module is also found under its plain name.
    HMODULE module = LoadLibraryW(PathFromNative(RINGSIFT_TEST_MODULE).c_str());
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(GetModuleHandleW(u"TestModule.dll"), module);
    FreeLibrary(module);
}

TEST_F(ModulesTest, ReadsResourcesOfTheModule)
{
    HMODULE module = LoadLibraryW(u"TestModule.dll");
    ASSERT_NE(module, nullptr);

    // The same ten bytes are stored under number 7 and under a name. "#7" is the number written as
    // text, and the name is found in lower case although it is stored as SETTINGS.
    for (LPCWSTR name : {MAKEINTRESOURCE(7), static_cast<LPCWSTR>(u"#7"), static_cast<LPCWSTR>(u"settings")}) {
        HRSRC found = FindResourceW(module, name, RT_RCDATA);
        ASSERT_NE(found, nullptr);
        ASSERT_EQ(SizeofResource(module, found), 10u);
        const void* data = LockResource(LoadResource(module, found));
        // The data is 3 + 1 + 5 + 1 = 10 bytes with a zero inside, at which a string comparison
        // would stop.
        EXPECT_EQ(std::memcmp(data, "raw\0bytes\x01", 10), 0);
    }
    // FindResourceExW takes the type before the name, the reverse of FindResourceW. Asking for
    // this language finds the same entry as asking for none.
    EXPECT_EQ(FindResourceExW(module, RT_RCDATA, MAKEINTRESOURCE(7), 0x0407), FindResourceW(module, MAKEINTRESOURCE(7), RT_RCDATA));
    SetLastError(0);
    EXPECT_EQ(FindResourceW(module, MAKEINTRESOURCE(8), RT_RCDATA), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_EQ(FindResourceW(module, MAKEINTRESOURCE(7), RT_BITMAP), nullptr);

    // Strings are stored in blocks of 16: id 17 is slot 17 % 16 = 1 of block 17 / 16 + 1 = 2, and
    // id 40 would be in block 3. Ids without a text give length 0, which compares equal to an
    // empty string.
    struct {
        UINT id;
        const char16_t* text;
    } const strings[] = {{0, u"First"}, {5, u"Sixth, \"quoted\""}, {17, u"Ünïcode in block two"},
                         {1, u""}, {15, u""}, {16, u""}, {40, u""}};
    for (const auto& s : strings) {
        WCHAR buffer[64];
        const int length = LoadStringW(module, s.id, buffer, 64);
        EXPECT_EQ(std::u16string(buffer, length), s.text) << s.id;
    }
    WCHAR buffer[4];
    // Four units hold three characters and the terminator; the result counts only the characters
    // copied.
    EXPECT_EQ(LoadStringW(module, 0, buffer, 4), 3);
    EXPECT_EQ(std::u16string(buffer), u"Fir");
    const WCHAR* inPlace = nullptr;
    // A size of 0 asks for a pointer to the text inside the resource instead of a copy. Only the
    // returned length bounds that text: 6 for the word and comma, 1 for the space and 8 for the
    // quoted part make 15.
    EXPECT_EQ(LoadStringW(module, 5, reinterpret_cast<LPWSTR>(&inPlace), 0), 15);
    EXPECT_EQ(std::u16string(inPlace, 5), u"Sixth");

    // The test program itself carries no resources.
    EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCE(7), RT_RCDATA), nullptr);
    EXPECT_EQ(FindResourceW(GetModuleHandleW(nullptr), MAKEINTRESOURCE(7), RT_RCDATA), nullptr);
    FreeLibrary(module);
}

// What the enumerations report, one line per call: "T3", "N10 SETTINGS",
// "L10 7 1033"; the parameter is the log.
std::u16string idText(LPCWSTR id)
{
    // A numeric id is held in the pointer value itself and must not be read as a string.
    return IS_INTRESOURCE(id) ? PathFromNative(std::to_string(reinterpret_cast<uintptr_t>(id))) : std::u16string(id);
}
// Returning TRUE, here and in the next two callbacks, asks for the next entry.
BOOL logType(HMODULE, LPWSTR type, LONG_PTR log)
{
    reinterpret_cast<std::vector<std::u16string>*>(log)->push_back(u"T" + idText(type));
    return TRUE;
}
BOOL logName(HMODULE, LPCWSTR type, LPWSTR name, LONG_PTR log)
{
    reinterpret_cast<std::vector<std::u16string>*>(log)->push_back(u"N" + idText(type) + u" " + idText(name));
    return TRUE;
}
BOOL logLanguage(HMODULE, LPCWSTR type, LPCWSTR name, WORD language, LONG_PTR log)
{
    reinterpret_cast<std::vector<std::u16string>*>(log)->push_back(
        u"L" + idText(type) + u" " + idText(name) + u" " + PathFromNative(std::to_string(language)));
    return TRUE;
}
// Ends an enumeration at its first entry, which the caller sees as a failure with
// ERROR_RESOURCE_ENUM_USER_STOP.
BOOL stop(HMODULE, LPWSTR, LONG_PTR) { return FALSE; }

TEST_F(ModulesTest, EnumeratesResourcesInDirectoryOrder)
{
    HMODULE module = LoadLibraryW(u"TestModule.dll");
    ASSERT_NE(module, nullptr);
    std::vector<std::u16string> log;
    const auto param = reinterpret_cast<LONG_PTR>(&log);
    ASSERT_TRUE(EnumResourceTypesW(module, logType, param));
    EXPECT_EQ(log, (std::vector<std::u16string>{u"T3", u"T6", u"T10", u"T14", u"T16"}));
    log.clear();
    ASSERT_TRUE(EnumResourceNamesW(module, RT_RCDATA, logName, param));
    ASSERT_TRUE(EnumResourceNamesW(module, RT_GROUP_ICON, logName, param));
    ASSERT_TRUE(EnumResourceLanguagesW(module, RT_RCDATA, u"settings", logLanguage, param));
    // Within a type, named entries come before numbered ones. The name enumeration reports the
    // stored spelling, while the language enumeration passes on the caller's own lower-case one.
    EXPECT_EQ(log, (std::vector<std::u16string>{u"N10 SETTINGS", u"N10 7", u"N14 MAIN", u"L10 settings 1033"}));

    // A separate reason for failure in each row: stopped by the callback, no such type, no such
    // name, a program without resources, and no callback.
    struct {
        std::function<BOOL()> call;
        DWORD error;
    } const failures[] = {
        {[&] { return EnumResourceTypesW(module, stop, 0); }, ERROR_RESOURCE_ENUM_USER_STOP},
        {[&] { return EnumResourceNamesW(module, RT_BITMAP, logName, param); }, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {[&] { return EnumResourceLanguagesW(module, RT_RCDATA, MAKEINTRESOURCE(8), logLanguage, param); },
         ERROR_RESOURCE_NAME_NOT_FOUND},
        {[&] { return EnumResourceTypesW(nullptr, logType, param); }, ERROR_RESOURCE_DATA_NOT_FOUND},
        {[&] { return EnumResourceTypesW(module, nullptr, param); }, ERROR_INVALID_PARAMETER},
    };
    for (const auto& failure : failures) {
        SetLastError(0);
        EXPECT_FALSE(failure.call());
        EXPECT_EQ(GetLastError(), failure.error);
    }
    FreeLibrary(module);
}

TEST_F(ModulesTest, IconGroupsNameTheirImages)
{
    HMODULE module = LoadLibraryW(u"TestModule.dll");
    ASSERT_NE(module, nullptr);
    HRSRC group = FindResourceW(module, u"Main", RT_GROUP_ICON);
    ASSERT_NE(group, nullptr);
    // A group is a 6-byte header followed by 14 bytes for each image, here 34 bytes for two.
    ASSERT_EQ(SizeofResource(module, group), 6u + 2 * 14);
    const BYTE* dir = static_cast<const BYTE*>(LockResource(LoadResource(module, group)));
    const char* images[] = {"IMG1", "IM2"};
    for (int i = 0; i < 2; ++i) {
        const BYTE* entry = dir + 6 + i * 14;
        EXPECT_EQ(entry[0], i == 0 ? 16 : 32); // width
        // Bytes 12 and 13 of an entry hold the image's id, low byte first: 2 and 1 would give 2 +
        // 256 = 258.
        HRSRC image = FindResourceW(module, MAKEINTRESOURCE(WORD(entry[12] | entry[13] << 8)), RT_ICON);
        ASSERT_NE(image, nullptr);
        // The data has no terminator, so the resource's size sets the string's length, 4 for the
        // first image and 3 for the second.
        EXPECT_EQ(std::string(static_cast<const char*>(LockResource(LoadResource(module, image))),
                              SizeofResource(module, image)),
                  images[i]);
    }
    FreeLibrary(module);
}

} // namespace

/*
 * Checks the exception family rooted in EKRUException. Exceptions are built from a text, an error
 * code, both, or the last error, and the tests compare which of Message, ErrorCode and
 * HasErrorCode each form fills. A table of throws then shows which handler catches which class.
 * The last error and the network provider's error are state outside the exception objects, so the
 * tests that read them set them first.
 */
#include "foundation/kruCoreExceptions.h"

#include "foundation/Kruexceptionstrings.h"
#include "win32/Errors.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Nkruaf;
using rtl::UnicodeString;
using rtl::WideString;

TEST(KRUException, CodeAndMessageForms)
{
    // A text alone leaves the code at 0 and HasErrorCode false. GetErrorString still answers, with
    // the system's text for code 0, so only HasErrorCode tells whether a code was given.
    EKRUException plain(u"oops");
    EXPECT_EQ(plain.Message, u"oops");
    EXPECT_FALSE(plain.HasErrorCode);
    EXPECT_EQ(plain.ErrorCode, 0u);
    EXPECT_EQ(plain.GetErrorString(), u"The operation completed successfully");

    EKRUException coded(win32::ERROR_ACCESS_DENIED);
    EXPECT_EQ(coded.Message, u"Access is denied");
    EXPECT_TRUE(coded.HasErrorCode);
    EXPECT_EQ(coded.ErrorCode, 5u);

    // With both given, the text wins for Message, and the system's wording for code 2 stays
    // available through GetErrorString.
    EKRUException both(2, u"text");
    EXPECT_EQ(both.Message, u"text");
    EXPECT_EQ(both.GetErrorString(), u"The system cannot find the file specified");

    // A throw copies message, code and own fields.
    try {
        throw EKRUFileFolderException(u"msg", u"/x/y");
    } catch (const EKRUException& e) {
        // The reference cast throws std::bad_cast if the object was sliced to its base. The auto
        // then makes a real copy, so the expectations below check copied fields.
        auto copy = dynamic_cast<const EKRUFileFolderException&>(e);
        EXPECT_EQ(copy.Message, u"msg");
        EXPECT_EQ(copy.FileFolder, u"/x/y");
    }
}

TEST(KRUException, LastErrorIsReadOnce)
{
    // The error is set again before each construction so that each case starts from a known code,
    // whatever the calls before it did to the last error.
    win32::SetLastError(win32::ERROR_FILE_NOT_FOUND);
    EKRUWin32Exception win;
    EXPECT_EQ(win.ErrorCode, 2u);
    EXPECT_TRUE(win.HasErrorCode);
    EXPECT_EQ(win.Message, u"The system cannot find the file specified");

    win32::SetLastError(win32::ERROR_FILE_NOT_FOUND);
    EKRUCreateProcess process;
    // Without a text this class takes the bare number as its message, so code 2 gives "2" and not
    // the system's wording.
    EXPECT_EQ(process.Message, u"2");
    EXPECT_EQ(process.ErrorCode, 2u);

    win32::SetLastError(win32::ERROR_ACCESS_DENIED);
    EKRUFileFolderException folder(u"/a/b");
    EXPECT_EQ(folder.Message, u"Access is denied");
    EXPECT_EQ(folder.FileFolder, u"/a/b");
    EXPECT_EQ(folder.ErrorCode, 5u);

    win32::SetLastError(win32::ERROR_ACCESS_DENIED);
    EKRUWin32Exception withText(u"custom");
    EXPECT_EQ(withText.Message, u"custom");
    EXPECT_EQ(withText.ErrorCode, 5u);
}

TEST(KRUException, FormattedMessagesAndOwnFields)
{
    EXPECT_EQ(EKRUInvalidParameter().Message, u"Invalid Parameter");
    EXPECT_EQ(EKRULockTimeout().Message, u"Unable to obtain Lock");
    EXPECT_EQ(EKRUManagedConfigNoAssociation().Message,
              u"TKRUManagedConfigBinder is not associated to a TKRUManagedConfig");

    EKRUConfigKeyNotExistException key(u"k");
    EXPECT_EQ(key.Message, u"Key does not exist: 'k'");
    EXPECT_EQ(key.KeyName, u"k");
    EKRUConfigIdentifierNotExist id(u"i");
    EXPECT_EQ(id.Message, u"Identifier does not exist : 'i'");
    EXPECT_EQ(id.Identifier, u"i");
    EKRUControlIsNotBound control(u"c");
    EXPECT_EQ(control.Message, u"Control is not bound : 'c'");
    EXPECT_EQ(control.ControlName, u"c");

    EKRUControlPropertyDoesNotExist property(u"Caption", u"Btn");
    EXPECT_EQ(property.Message, u"Property 'Caption' does not exist for control 'Btn'");
    EXPECT_EQ(property.PropertyName, u"Caption");
    EXPECT_EQ(property.ControlName, u"Btn");

    // The connect error has a field of its own: 5 lands in ConnectErrorCode while the inherited
    // ErrorCode stays 0. A handler that looks only at the inherited fields sees no error number.
    EKRUPipeConnectError pipe(5, u"m");
    EXPECT_FALSE(pipe.HasErrorCode);
    EXPECT_EQ(pipe.ErrorCode, 0u);
    EXPECT_EQ(pipe.ConnectErrorCode, 5u);

    // Without a second library the message names one file and the alternate name is empty. With
    // one, both files appear, separated by a slash.
    EKRUDynLoadException one(u"Fn", u"a.dll");
    EXPECT_EQ(one.Message, u"Failed to load 'Fn' from 'a.dll'");
    EXPECT_EQ(one.AlternateLibraryName, u"");
    EKRUDynLoadException two(u"Fn", u"a.dll", u"b.dll");
    EXPECT_EQ(two.Message, u"Failed to load 'Fn' from 'a.dll' / 'b.dll'");
    EXPECT_EQ(two.FunctionName, u"Fn");
    EXPECT_EQ(two.LibraryName, u"a.dll");
    EXPECT_EQ(two.AlternateLibraryName, u"b.dll");
}

TEST(KRUException, MessageTableKeepsItsTexts)
{
    EXPECT_EQ(LoadResString(E_NoFileNameDefined), u"FileName not defind");
    // LoadResString returns the raw template: the %s is still unfilled, and the CR LF pairs belong
    // to the text.
    EXPECT_EQ(LoadResString(E_CannotCopyFile), u"Cannot copy file:\r\n\r\n'%s'");
    EXPECT_EQ(LoadResString(E_ManagedConfigControlIsAlreadyBound), u"Control is already bound : '%s'");
    EXPECT_EQ(LoadResString(E_XMLIniFileSectionNameAttribMissing),
              u"XML IniFile Section is missing the Name attribute");
}

namespace {

enum Handler { Pipe, Memory, Win32, MathStr, Config, Root };

struct CatchCase {
    const char* name;
    std::function<void()> raise;
    Handler expected;
};

// Which of a chain of handlers, most specific first, catches the exception.
Handler caughtBy(const std::function<void()>& raise)
{
    // The clauses are tried in order and the first that fits wins, so a base class placed above a
    // class derived from it would hide that class. EKRUException must therefore stay last. An
    // exception outside its family leaves this function and fails the test.
    try {
        raise();
    } catch (const EKRUPipeError&) {
        return Pipe;
    } catch (const EKRUMemoryException&) {
        return Memory;
    } catch (const EKRUWin32Exception&) {
        return Win32;
    } catch (const EKRUMathString&) {
        return MathStr;
    } catch (const EKRUConfigException&) {
        return Config;
    } catch (const EKRUException&) {
        return Root;
    }
    return Root;
}

} // namespace

TEST(KRUException, CatchTable)
{
    const CatchCase cases[] = {
        {"PipeError", [] { throw EKRUPipeError(u"x"); }, Pipe},
        {"PipeCannotCreate", [] { throw EKRUPipeCannotCreate(); }, Pipe},
        {"PipeServerActive", [] { throw EKRUPipeServerActive(); }, Pipe},
        {"PipeServerAlreadyExists", [] { throw EKRUPipeServerAlreadyExists(); }, Pipe},
        {"PipeClientActive", [] { throw EKRUPipeClientActive(); }, Pipe},
        {"PipeClientNotActive", [] { throw EKRUPipeClientNotActive(); }, Pipe},
        {"PipeConnectionTimeout", [] { throw EKRUPipeConnectionTimeout(); }, Pipe},
        {"PipeConnectError", [] { throw EKRUPipeConnectError(1, u"x"); }, Pipe},
        {"PipeReadError", [] { throw EKRUPipeReadError(); }, Pipe},
        {"PipeWriteError", [] { throw EKRUPipeWriteError(); }, Pipe},
        {"PipeReadTimeout", [] { throw EKRUPipeReadTimeout(); }, Pipe},
        {"VirtualMemory", [] { throw EKRUVirtualMemoryException(u"x"); }, Memory},
        {"HeapMemory", [] { throw EKRUHeapMemoryException(u"x"); }, Memory},
        {"SharedMemory", [] { throw EKRUSharedMemoryException(u"x"); }, Memory},
        {"CreateProcess", [] { throw EKRUCreateProcess(u"x"); }, Win32},
        {"FileFolder", [] { throw EKRUFileFolderException(u"p"); }, Win32},
        {"MathDivByZero", [] { throw EKRUMathStringDivByZero(); }, MathStr},
        {"SectionExists", [] { throw EKRUConfigSectionExistsException(u"s"); }, Config},
        {"UnableToCast", [] { throw EKRUConfigUnableToCast(u"i"); }, Config},
        {"SCMNotConnected", [] { throw EKRUSCMNotConnected(); }, Root},
        {"DynLoad", [] { throw EKRUDynLoadException(u"f", u"l"); }, Root},
        {"InvalidParameter", [] { throw EKRUInvalidParameter(); }, Root},
    };
    for (const auto& c : cases)
        EXPECT_EQ(caughtBy(c.raise), c.expected) << c.name;

    // The whole family is caught as the runtime's Exception.
    EXPECT_THROW(throw EKRUPingException(u"x"), rtl::Exception);
}

TEST(KRUException, NetworkErrorAsksTheProviderForExtendedErrors)
{
    win32::WNetSetLastErrorW(77, u"Provider says no", u"Net Provider");
    WideString text = u"old";
    WideString name = u"old";
    EXPECT_EQ(NetGetLastError(&text, &name), 77u);
    EXPECT_EQ(text, u"Provider says no");
    EXPECT_EQ(name, u"Net Provider");
    // Null outputs are accepted, and a second read still gives 77, so reading does not use the
    // error up.
    EXPECT_EQ(NetGetLastError(nullptr, nullptr), 77u);

    // ERROR_EXTENDED_ERROR only says that the provider knows more, so the exception replaces it
    // with the provider's own code and text: ErrorCode ends as 77.
    EKRUNetworkError extended(win32::ERROR_EXTENDED_ERROR);
    EXPECT_EQ(extended.Message, u"Provider says no");
    EXPECT_EQ(extended.ErrorCode, 77u);
    EXPECT_TRUE(extended.HasErrorCode);

    // An ordinary code keeps its own number and system text, even though the provider's error 77
    // is still recorded.
    EKRUNetworkError plain(win32::ERROR_ACCESS_DENIED);
    EXPECT_EQ(plain.Message, u"Access is denied");
    EXPECT_EQ(plain.ErrorCode, 5u);
    EXPECT_EQ(EKRUNetworkError::GetNetErrorString(win32::ERROR_EXTENDED_ERROR), u"Provider says no");
}

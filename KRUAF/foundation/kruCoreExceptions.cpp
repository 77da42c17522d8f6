/*
 * Builds the exceptions that the framework's failures are reported with, filling in message, error
 * code and the names involved. Constructors pass their data up to EKRUException, which either
 * stores a code with its text or a message alone. Fixed messages are loaded from the string table,
 * some of them formatted with the offending name first. Network errors take a longer path: the
 * constructor and NetGetLastError call each other, and a private constructor ends that cycle.
 */
#include "foundation/kruCoreExceptions.h"

#include "foundation/Kruexceptionstrings.h"
#include "win32/Errors.h"

namespace Nkruaf {

using rtl::Format;
using rtl::UnicodeString;
using rtl::WideString;
using win32::DWORD;

EKRUException::EKRUException(DWORD code)
    : Exception(rtl::SysErrorMessage(code)), HasErrorCode(true), ErrorCode(code)
{
}

// Leaves HasErrorCode false and ErrorCode 0, their defaults in the class, so handlers must test
// HasErrorCode before they rely on the code.
EKRUException::EKRUException(const UnicodeString& message) : Exception(message) {}

EKRUException::EKRUException(DWORD code, const UnicodeString& message)
    : Exception(message), HasErrorCode(true), ErrorCode(code)
{
}

UnicodeString EKRUException::GetErrorString() const
{
    // Looked up on each call from the public ErrorCode as it stands now. This gives the system's
    // text even where the constructor was handed a message of its own.
    return rtl::SysErrorMessage(ErrorCode);
}

EKRUWin32Exception::EKRUWin32Exception() : EKRUException(win32::GetLastError()) {}

EKRUWin32Exception::EKRUWin32Exception(const UnicodeString& message)
    : EKRUException(win32::GetLastError(), message)
{
}

EKRUWin32Exception::EKRUWin32Exception(DWORD code, const UnicodeString& message)
    : EKRUException(code, message)
{
}

// The last error is read once, here, before Format runs, so message and code agree: a last error
// of 5 gives the message "5" and ErrorCode 5. The Code wrapper picks the private constructor
// below.
EKRUCreateProcess::EKRUCreateProcess() : EKRUCreateProcess(Code{win32::GetLastError()}) {}

EKRUCreateProcess::EKRUCreateProcess(Code code)
    : EKRUWin32Exception(code.value, Format(u"%u", {code.value}))
{
}

// The base is initialized before FileFolder, so the last error is captured before the path is
// copied.
EKRUFileFolderException::EKRUFileFolderException(const UnicodeString& path)
    : EKRUWin32Exception(), FileFolder(path)
{
}

// The text named here decides the message, as the header's macro ignores its own Text argument.
// These exceptions carry no error code.
#define KRU_DEFAULT_MESSAGE(Name, Base, Text) \
    Name::Name() : Base(LoadResString(Text)) {}

// Base has to be the direct base declared in the header, or the constructor does not compile.
KRU_DEFAULT_MESSAGE(EKRUInvalidParameter, EKRUException, E_InvalidParameter)
KRU_DEFAULT_MESSAGE(EKRUInvalidOSVersion, EKRUException, E_InvalidOSVersion)
KRU_DEFAULT_MESSAGE(EKRULockTimeout, EKRUException, E_UnableToObtainLock)
KRU_DEFAULT_MESSAGE(EKRUMathStringDivByZero, EKRUMathString, E_MathStringDivideByZero)
KRU_DEFAULT_MESSAGE(EKRUMathStringInvalidDomainRange, EKRUMathString, E_MathStringInvalidDomainRange)
KRU_DEFAULT_MESSAGE(EKRUMathStringInvalidValue, EKRUMathString, E_MathStringInvalidValue)
KRU_DEFAULT_MESSAGE(EKRUManagedConfigNoAssociation, EKRUException, E_ManagedConfigNoAssociation)
KRU_DEFAULT_MESSAGE(EKRUPipeCannotCreate, EKRUPipeError, E_PipeCannotCreate)
KRU_DEFAULT_MESSAGE(EKRUPipeServerActive, EKRUPipeError, E_PipeServerActive)
KRU_DEFAULT_MESSAGE(EKRUPipeServerAlreadyExists, EKRUPipeError, E_PipeServerAlreadyExists)
KRU_DEFAULT_MESSAGE(EKRUPipeClientActive, EKRUPipeError, E_PipeClientActive)
KRU_DEFAULT_MESSAGE(EKRUPipeClientNotActive, EKRUPipeError, E_PipeClientNotActive)
KRU_DEFAULT_MESSAGE(EKRUPipeConnectionTimeout, EKRUPipeError, E_PipeConnectionTimeout)
KRU_DEFAULT_MESSAGE(EKRUPipeReadError, EKRUPipeError, E_PipeReadError)
KRU_DEFAULT_MESSAGE(EKRUPipeWriteError, EKRUPipeError, E_PipeWriteError)
KRU_DEFAULT_MESSAGE(EKRUPipeReadTimeout, EKRUPipeError, E_PipeReadTimeout)
KRU_DEFAULT_MESSAGE(EKRUSCMException, EKRUException, E_SCMException)
KRU_DEFAULT_MESSAGE(EKRUSCMNotConnected, EKRUSCMException, E_SCMNotConnected)
KRU_DEFAULT_MESSAGE(EKRUSCMCannotOpenDatabase, EKRUSCMException, E_SCMCannotOpenDatabase)

#undef KRU_DEFAULT_MESSAGE

// ------------------------------------------------------------------ network

EKRUNetworkError::EKRUNetworkError(DWORD code) : EKRUException(code, UnicodeString())
{
    // The base got an empty message, so both branches must set one. NetGetLastError may itself
    // throw from here, in which case the caller receives that exception instead of this one.
    if (code == win32::ERROR_EXTENDED_ERROR) {
        WideString text;
        // The provider's code replaces ERROR_EXTENDED_ERROR; if the provider reports 59, ErrorCode
        // ends as 59.
        ErrorCode = NetGetLastError(&text, nullptr);
        Message = text;
    } else {
        Message = rtl::SysErrorMessage(code);
    }
}

EKRUNetworkError::EKRUNetworkError(DWORD code, SystemText) : EKRUException(code) {}

// Chooses its text as the constructor does, but returns it without the provider's code. It can
// still raise EKRUNetworkError through NetGetLastError.
UnicodeString EKRUNetworkError::GetNetErrorString(DWORD code)
{
    if (code != win32::ERROR_EXTENDED_ERROR)
        return rtl::SysErrorMessage(code);
    WideString text;
    NetGetLastError(&text, nullptr);
    return text;
}

DWORD NetGetLastError(WideString* errorText, WideString* providerName)
{
    // Counted in characters, not bytes, as WNetGetLastErrorW expects for both buffers.
    constexpr DWORD size = 512;
    char16_t error[size];
    char16_t name[size];
    DWORD providerCode = 0;
    DWORD result = win32::WNetGetLastErrorW(&providerCode, error, size, name, size);
    if (result != win32::NO_ERROR) {
        // Asking the provider again for its own failure would never end.
        if (result == win32::ERROR_EXTENDED_ERROR)
            throw EKRUNetworkError(result, EKRUNetworkError::SystemText{});
        // Not ERROR_EXTENDED_ERROR at this point, so the constructor takes its system text branch
        // and does not come back here.
        throw EKRUNetworkError(result);
    }
    // Reached only on success: when the query fails, the caller's strings stay untouched.
    if (errorText)
        *errorText = WideString(error);
    if (providerName)
        *providerName = WideString(name);
    // The code the provider recorded, not the status of the query, which is NO_ERROR by now.
    return providerCode;
}

// ------------------------------------------------------------ configuration

EKRUControlPropertyDoesNotExist::EKRUControlPropertyDoesNotExist(const UnicodeString& property,
                                                                 const UnicodeString& control)
    : EKRUException(Format(LoadResString(E_ManagedConfigControlPropertyDoesNotExist), {property, control})),
      PropertyName(property), ControlName(control)
{
}

// The identifier goes into the message and also, unformatted, into the Identifier field, so
// handlers need not parse the text.
#define KRU_IDENTIFIER_MESSAGE(Name, Text)                                                   \
    Name::Name(const UnicodeString& identifier)                                              \
        : EKRUConfigIdentifierException(Format(LoadResString(Text), {identifier}), identifier) \
    {                                                                                        \
    }

KRU_IDENTIFIER_MESSAGE(EKRUConfigIdentifierNotExist, E_ManagedConfigUndefinedIdentifier)
KRU_IDENTIFIER_MESSAGE(EKRUConfigIdentifierAlreadyExists, E_ManagedConfigIdentifierAlreadyExists)
KRU_IDENTIFIER_MESSAGE(EKRUConfigUnableToCast, E_ManagedConfigUnableToCast)
KRU_IDENTIFIER_MESSAGE(EKRUControlIsAlreadyBound, E_ManagedConfigControlIsAlreadyBound)

#undef KRU_IDENTIFIER_MESSAGE

#define KRU_NAMED_MESSAGE(Name, Field, Text)                                      \
    Name::Name(const UnicodeString& value)                                         \
        : EKRUConfigException(Format(LoadResString(Text), {value})), Field(value) \
    {                                                                              \
    }

KRU_NAMED_MESSAGE(EKRUControlIsNotBound, ControlName, E_ManagedConfigControlIsNotBound)
KRU_NAMED_MESSAGE(EKRUConfigSectionExistsException, SectionName, E_ManagedConfigSectionAlreadyExists)
KRU_NAMED_MESSAGE(EKRUConfigSectionNotExistException, SectionName, E_ManagedConfigSectionDoesNotExist)
KRU_NAMED_MESSAGE(EKRUConfigKeyExistsException, KeyName, E_ManagedConfigKeyAlreadyExists)
KRU_NAMED_MESSAGE(EKRUConfigKeyNotExistException, KeyName, E_ManagedConfigKeyDoesNotExist)

#undef KRU_NAMED_MESSAGE

// ----------------------------------------------------------- dynamic loading

EKRUDynLoadException::EKRUDynLoadException(const UnicodeString& function, const UnicodeString& library)
    : EKRUException(Format(LoadResString(E_DynLoadFailed1), {function, library})),
      LibraryName(library), FunctionName(function)
{
}

// Uses a separate message with room for both libraries. The two-argument form leaves
// AlternateLibraryName empty.
EKRUDynLoadException::EKRUDynLoadException(const UnicodeString& function, const UnicodeString& library,
                                           const UnicodeString& alternateLibrary)
    : EKRUException(Format(LoadResString(E_DynLoadFailed2), {function, library, alternateLibrary})),
      LibraryName(library), AlternateLibraryName(alternateLibrary), FunctionName(function)
{
}

} // namespace Nkruaf

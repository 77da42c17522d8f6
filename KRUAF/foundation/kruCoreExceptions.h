// The framework's exception family.
//
// EKRUException is the root; the classes beneath it name the area of the
// failure. Messages come from the table in Kruexceptionstrings. An exception
// built from a Win32 error code carries the code (HasErrorCode) and the
// system's text for it.
//
// Constructors that take no code but read the last error (EKRUWin32Exception
// and its descendants) must run on the failing thread before any other system
// call there.
#pragma once

#include "rtl/SysUtils.h"
#include "rtl/UString.h"
#include "win32/WinTypes.h"

namespace Nkruaf {

class EKRUException : public rtl::Exception {
public:
    // The system text of code as message.
    explicit EKRUException(win32::DWORD code);
    explicit EKRUException(const rtl::UnicodeString& message);
    EKRUException(win32::DWORD code, const rtl::UnicodeString& message);

    // The system text of ErrorCode (of code 0 when there is none).
    rtl::UnicodeString GetErrorString() const;

    bool HasErrorCode = false;
    win32::DWORD ErrorCode = 0;
};

// A failed system call: the code is the thread's last error.
class EKRUWin32Exception : public EKRUException {
public:
    // Reads the last error once and uses it for message and code.
    EKRUWin32Exception();
    explicit EKRUWin32Exception(const rtl::UnicodeString& message);
    EKRUWin32Exception(win32::DWORD code, const rtl::UnicodeString& message);
};

class EKRUCreateProcess : public EKRUWin32Exception {
public:
    // The last error in decimal as message.
    EKRUCreateProcess();
    explicit EKRUCreateProcess(const rtl::UnicodeString& message) : EKRUWin32Exception(message) {}

private:
    struct Code {
        win32::DWORD value;
    };
    explicit EKRUCreateProcess(Code code);
};

// The path is kept apart from the message.
class EKRUFileFolderException : public EKRUWin32Exception {
public:
    explicit EKRUFileFolderException(const rtl::UnicodeString& path);
    EKRUFileFolderException(const rtl::UnicodeString& message, const rtl::UnicodeString& path)
        : EKRUWin32Exception(message), FileFolder(path)
    {
    }

    rtl::UnicodeString FileFolder;
};

// Classes that take a message only.
#define KRU_MESSAGE_EXCEPTION(Name, Base)                                       \
    class Name : public Base {                                                  \
    public:                                                                     \
        explicit Name(const rtl::UnicodeString& message) : Base(message) {}    \
    };

// Classes whose default constructor uses a message of the table.
#define KRU_DEFAULT_MESSAGE_EXCEPTION(Name, Base, Text)                         \
    class Name : public Base {                                                  \
    public:                                                                     \
        Name();                                                                 \
        explicit Name(const rtl::UnicodeString& message) : Base(message) {}    \
    };

KRU_MESSAGE_EXCEPTION(EKRUBoyerMooreException, EKRUException)
KRU_MESSAGE_EXCEPTION(EKRUThreadException, EKRUException)
KRU_MESSAGE_EXCEPTION(EKRUEnvironmentException, EKRUException)
KRU_MESSAGE_EXCEPTION(EKRURegistryException, EKRUException)
KRU_MESSAGE_EXCEPTION(EKRUCryptException, EKRUException)
KRU_DEFAULT_MESSAGE_EXCEPTION(EKRUInvalidParameter, EKRUException, E_InvalidParameter)
KRU_DEFAULT_MESSAGE_EXCEPTION(EKRUInvalidOSVersion, EKRUException, E_InvalidOSVersion)
KRU_DEFAULT_MESSAGE_EXCEPTION(EKRULockTimeout, EKRUException, E_UnableToObtainLock)
KRU_MESSAGE_EXCEPTION(EKRUPoolException, EKRUException)

KRU_MESSAGE_EXCEPTION(EKRUMathString, EKRUException)
KRU_DEFAULT_MESSAGE_EXCEPTION(EKRUMathStringDivByZero, EKRUMathString, E_MathStringDivideByZero)
KRU_DEFAULT_MESSAGE_EXCEPTION(EKRUMathStringInvalidDomainRange, EKRUMathString, E_MathStringInvalidDomainRange)
KRU_DEFAULT_MESSAGE_EXCEPTION(EKRUMathStringInvalidValue, EKRUMathString, E_MathStringInvalidValue)

// A network failure. For ERROR_EXTENDED_ERROR the message and the code are
// the ones the network provider reports.
class EKRUNetworkError : public EKRUException {
public:
    explicit EKRUNetworkError(win32::DWORD code);

    static rtl::UnicodeString GetNetErrorString(win32::DWORD code);

private:
    friend win32::DWORD NetGetLastError(rtl::WideString*, rtl::WideString*);
    struct SystemText {};
    // The plain system text of code, asking no provider.
    EKRUNetworkError(win32::DWORD code, SystemText);
};

// The network provider's last error: its text and name go to the strings
// given (when not null); returns the provider's own error code. Raises
// EKRUNetworkError when the provider cannot be asked.
win32::DWORD NetGetLastError(rtl::WideString* errorText, rtl::WideString* providerName);

class EKRUManagedConfigNoAssociation : public EKRUException {
public:
    EKRUManagedConfigNoAssociation();
};

class EKRUControlPropertyDoesNotExist : public EKRUException {
public:
    EKRUControlPropertyDoesNotExist(const rtl::UnicodeString& property, const rtl::UnicodeString& control);

    rtl::UnicodeString PropertyName;
    rtl::UnicodeString ControlName;
};

KRU_MESSAGE_EXCEPTION(EKRUConfigException, EKRUException)

class EKRUConfigIdentifierException : public EKRUConfigException {
public:
    EKRUConfigIdentifierException(const rtl::UnicodeString& message, const rtl::UnicodeString& identifier)
        : EKRUConfigException(message), Identifier(identifier)
    {
    }

    rtl::UnicodeString Identifier;
};

#define KRU_IDENTIFIER_EXCEPTION(Name)                                          \
    class Name : public EKRUConfigIdentifierException {                         \
    public:                                                                     \
        explicit Name(const rtl::UnicodeString& identifier);                    \
    };

KRU_IDENTIFIER_EXCEPTION(EKRUConfigIdentifierNotExist)
KRU_IDENTIFIER_EXCEPTION(EKRUConfigIdentifierAlreadyExists)
KRU_IDENTIFIER_EXCEPTION(EKRUConfigUnableToCast)
KRU_IDENTIFIER_EXCEPTION(EKRUControlIsAlreadyBound)

class EKRUControlIsNotBound : public EKRUConfigException {
public:
    explicit EKRUControlIsNotBound(const rtl::UnicodeString& name);

    rtl::UnicodeString ControlName;
};

class EKRUConfigSectionExistsException : public EKRUConfigException {
public:
    explicit EKRUConfigSectionExistsException(const rtl::UnicodeString& section);

    rtl::UnicodeString SectionName;
};

class EKRUConfigSectionNotExistException : public EKRUConfigException {
public:
    explicit EKRUConfigSectionNotExistException(const rtl::UnicodeString& section);

    rtl::UnicodeString SectionName;
};

class EKRUConfigKeyExistsException : public EKRUConfigException {
public:
    explicit EKRUConfigKeyExistsException(const rtl::UnicodeString& key);

    rtl::UnicodeString KeyName;
};

class EKRUConfigKeyNotExistException : public EKRUConfigException {
public:
    explicit EKRUConfigKeyNotExistException(const rtl::UnicodeString& key);

    rtl::UnicodeString KeyName;
};

KRU_MESSAGE_EXCEPTION(EKRUPipeError, EKRUException)
KRU_DEFAULT_MESSAGE_EXCEPTION(EKRUPipeCannotCreate, EKRUPipeError, E_PipeCannotCreate)
KRU_DEFAULT_MESSAGE_EXCEPTION(EKRUPipeServerActive, EKRUPipeError, E_PipeServerActive)
KRU_DEFAULT_MESSAGE_EXCEPTION(EKRUPipeServerAlreadyExists, EKRUPipeError, E_PipeServerAlreadyExists)
KRU_DEFAULT_MESSAGE_EXCEPTION(EKRUPipeClientActive, EKRUPipeError, E_PipeClientActive)
KRU_DEFAULT_MESSAGE_EXCEPTION(EKRUPipeClientNotActive, EKRUPipeError, E_PipeClientNotActive)
KRU_DEFAULT_MESSAGE_EXCEPTION(EKRUPipeConnectionTimeout, EKRUPipeError, E_PipeConnectionTimeout)

// The pipe's own connect code; the exception itself carries no error code.
class EKRUPipeConnectError : public EKRUPipeError {
public:
    EKRUPipeConnectError(win32::DWORD code, const rtl::UnicodeString& message)
        : EKRUPipeError(message), ConnectErrorCode(code)
    {
    }

    win32::DWORD ConnectErrorCode;
};

KRU_DEFAULT_MESSAGE_EXCEPTION(EKRUPipeReadError, EKRUPipeError, E_PipeReadError)
KRU_DEFAULT_MESSAGE_EXCEPTION(EKRUPipeWriteError, EKRUPipeError, E_PipeWriteError)
KRU_DEFAULT_MESSAGE_EXCEPTION(EKRUPipeReadTimeout, EKRUPipeError, E_PipeReadTimeout)

KRU_DEFAULT_MESSAGE_EXCEPTION(EKRUSCMException, EKRUException, E_SCMException)
KRU_DEFAULT_MESSAGE_EXCEPTION(EKRUSCMNotConnected, EKRUSCMException, E_SCMNotConnected)
KRU_DEFAULT_MESSAGE_EXCEPTION(EKRUSCMCannotOpenDatabase, EKRUSCMException, E_SCMCannotOpenDatabase)

KRU_MESSAGE_EXCEPTION(EKRURTTIException, EKRUException)
KRU_MESSAGE_EXCEPTION(EKRUMemoryException, EKRUException)
KRU_MESSAGE_EXCEPTION(EKRUVirtualMemoryException, EKRUMemoryException)
KRU_MESSAGE_EXCEPTION(EKRUHeapMemoryException, EKRUMemoryException)
KRU_MESSAGE_EXCEPTION(EKRUSharedMemoryException, EKRUMemoryException)
KRU_MESSAGE_EXCEPTION(EKRUXMLException, EKRUException)

class EKRUCompressionException : public EKRUException {
public:
    explicit EKRUCompressionException(const rtl::UnicodeString& message) : EKRUException(message) {}
    EKRUCompressionException(win32::DWORD code, const rtl::UnicodeString& message) : EKRUException(code, message) {}
};

class EKRUDecompressionException : public EKRUException {
public:
    explicit EKRUDecompressionException(const rtl::UnicodeString& message) : EKRUException(message) {}
    EKRUDecompressionException(win32::DWORD code, const rtl::UnicodeString& message) : EKRUException(code, message) {}
};

KRU_MESSAGE_EXCEPTION(EKRUDebuggerException, EKRUException)
KRU_MESSAGE_EXCEPTION(EKRUResourceException, EKRUException)

// A function that could not be bound from a library (or from either of two).
class EKRUDynLoadException : public EKRUException {
public:
    EKRUDynLoadException(const rtl::UnicodeString& function, const rtl::UnicodeString& library);
    EKRUDynLoadException(const rtl::UnicodeString& function, const rtl::UnicodeString& library,
                         const rtl::UnicodeString& alternateLibrary);

    rtl::UnicodeString LibraryName;
    rtl::UnicodeString AlternateLibraryName;
    rtl::UnicodeString FunctionName;
};

KRU_MESSAGE_EXCEPTION(EKRUPingException, EKRUException)

#undef KRU_MESSAGE_EXCEPTION
#undef KRU_DEFAULT_MESSAGE_EXCEPTION
#undef KRU_IDENTIFIER_EXCEPTION

} // namespace Nkruaf

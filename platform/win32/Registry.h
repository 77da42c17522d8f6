// The registry: keys holding typed, named values under predefined roots.
//
// Each root is one text file (a hive) of lines like
//
//   ["Software\\Vornak, Inc.\\Ringsift"]
//   "Width"=dword:0000030c
//   "Path"=sz:"C:\\Calls"
//   ""=hex:01,02                      (the unnamed value)
//
// Names and texts are quoted with \\ \" \n \r \t and \uXXXX escapes; data a
// typed form cannot carry exactly is written as hex(type). Key and value
// names compare without regard to case and keep the case they were created
// with. Every change is written at once: under an exclusive flock of the
// hive's lock file the hive is re-read, changed, written to a temporary file
// and renamed over the old one (ReplaceFileUnflushed). Opening a key re-reads
// a hive another process has replaced, so processes see each other's
// changes. RegFlushKey puts them on the disk; a system crash before leaves
// the hive as it was before or after a change. A change that would make the
// hive larger than a load takes (64 MiB) is refused with
// ERROR_FILE_TOO_LARGE. A write batch (RegBeginHiveBatch) writes the hive
// once for many changes.
//
// Where the hives are:
//   $RINGSIFT_REGISTRY_DIR          every hive, when set (tests)
//   HKEY_CURRENT_USER               <CSIDL_APPDATA>/Ringsift/registry
//   the machine roots               <CSIDL_COMMON_APPDATA>/Ringsift/registry when that
//                                   folder is writable, else <CSIDL_LOCAL_APPDATA>/Ringsift/registry
// A hive file that cannot be parsed is never rewritten: every call on its
// root fails with ERROR_BADDB and the debug output says where it is damaged.
// Nor is anything but a regular file at the hive's place (a FIFO, a device,
// a folder) ever opened or replaced: every call fails with
// ERROR_BAD_FILE_TYPE.
#pragma once

#include "win32/Time.h"
#include "win32/WinTypes.h"

#include <string>

namespace win32 {

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;
using LSTATUS = LONG;

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(uintptr_t(0x80000000));
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(uintptr_t(0x80000001));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(uintptr_t(0x80000002));
inline HKEY const HKEY_USERS = reinterpret_cast<HKEY>(uintptr_t(0x80000003));
inline HKEY const HKEY_CURRENT_CONFIG = reinterpret_cast<HKEY>(uintptr_t(0x80000005));
inline HKEY const HKEY_DYN_DATA = reinterpret_cast<HKEY>(uintptr_t(0x80000006));

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM KEY_READ = 0x00020019;
constexpr REGSAM KEY_WRITE = 0x00020006;
constexpr REGSAM KEY_EXECUTE = KEY_READ;
constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_OPTION_VOLATILE = 1; // kept like any other key
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

constexpr DWORD ERROR_BADDB = 1009;
constexpr DWORD ERROR_BADKEY = 1010;
constexpr DWORD ERROR_KEY_DELETED = 1018;

// Longest key name (one path element) and value name, in characters.
constexpr DWORD MAX_KEY_LENGTH = 255;
constexpr DWORD MAX_VALUE_NAME = 16383;

// The calls return ERROR_SUCCESS or an error code; they do not set the last
// error. A sub-key path is relative, its elements separated by '\'.
// ERROR_ACCESS_DENIED: the handle lacks the right, or the hive cannot be
// written. ERROR_KEY_DELETED: another handle or process deleted the key.
LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result);
LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                        REGSAM access, LPSECURITY_ATTRIBUTES security, PHKEY result,
                        DWORD* disposition);
LSTATUS RegCloseKey(HKEY key);

// data null: *size gets the data size. A buffer too small gives
// ERROR_MORE_DATA with *size and *type set.
LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD* reserved, DWORD* type, BYTE* data,
                         DWORD* size);
// The bytes are stored as given (strings with their NUL, as Windows wants).
LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                       DWORD size);
LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName);
// A key with sub-keys is refused with ERROR_ACCESS_DENIED.
LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey);
// The key with everything below it; a null sub-key empties `key` itself.
LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR subKey);

// Sub-keys come in name order, values in the order they were created.
// *nameLength: in, the buffer's characters; out, the name's length without
// the NUL. ERROR_NO_MORE_ITEMS past the last one. No key has a class.
LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, DWORD* nameLength, DWORD* reserved,
                      LPWSTR keyClass, DWORD* classLength, FILETIME* lastWriteTime);
LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR name, DWORD* nameLength, DWORD* reserved,
                      DWORD* type, BYTE* data, DWORD* size);
// Name lengths in characters without the NUL, data in bytes.
LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, DWORD* classLength, DWORD* reserved,
                         DWORD* subKeys, DWORD* maxSubKeyLength, DWORD* maxClassLength,
                         DWORD* values, DWORD* maxValueNameLength, DWORD* maxValueLength,
                         DWORD* securityDescriptorSize, FILETIME* lastWriteTime);

// Waits until the changes to the key's hive are on the disk; it also removes
// the temporaries that killed writers of the hive left. A program that saves
// many values flushes once, after the last.
LSTATUS RegFlushKey(HKEY key);

// Not of Win32: a write batch on the key's hive, for a program that saves
// many values at once. Until the outermost end, changes from every thread
// go to the hive in memory (readers in this process see them) under the
// hive's lock, which the first change takes and the end gives back; the end
// then writes the hive once and flushes it as RegFlushKey. Other processes
// see the changes from then. A failed end leaves the file as it was and
// drops the batch's changes: the 64 MiB refusal (ERROR_FILE_TOO_LARGE)
// comes then, not at the change.
LSTATUS RegBeginHiveBatch(HKEY key);
LSTATUS RegEndHiveBatch(HKEY key);

// Not of Win32: the hive file that holds the key, for messages.
LSTATUS RegQueryHiveFile(HKEY key, std::u16string& hiveFile);

// Not of Win32: why a root's hive file cannot be used. ERROR_BADDB with the
// file and the reason ("damaged at line 3: ...", "the file is too large")
// while it cannot be parsed; ERROR_BAD_FILE_TYPE ("it is not a regular
// file") while something else is at its place; ERROR_SUCCESS and empty
// texts while it can be used or does not exist. Only a root
// (HKEY_CURRENT_USER...) is asked.
LSTATUS RegQueryHiveDamage(HKEY root, std::u16string& hiveFile, std::u16string& reason);

} // namespace win32

// Base64 with the standard alphabet of RFC 4648 and "=" padding, without
// line breaks.
//
// The decoder always gives three bytes for every four characters: the bytes
// that padding stands for come out as zero bytes, and callers rely on that.
// It does not check its input: a character outside the alphabet counts as 0.
#pragma once

#include "foundation/kruTypes.h"
#include "rtl/UString.h"

namespace rtl {
class TStream;
}

namespace Nkruaf {

class TKRUStream;

// Raises EKRUInvalidParameter when the encoded size does not fit.
unsigned int GetEncodedBase64Size(unsigned int n);
unsigned int GetDecodedBase64Size(unsigned int n);

// Writes exactly GetEncodedBase64Size(length) characters; no terminator.
void EncodeBase64(const unsigned char* input, unsigned int length, unsigned char* output);
// length must be a multiple of 4 (EKRUException "Invalid input length"
// otherwise, and nothing is written); writes length / 4 * 3 bytes.
void DecodeBase64(const unsigned char* input, unsigned int length, unsigned char* output);

// The output is replaced, not appended to.
void EncodeBase64(const rtl::AnsiString& input, rtl::AnsiString* output);
rtl::AnsiString EncodeBase64(const rtl::AnsiString& input);
void EncodeBase64(const TKRUByteArray& input, TKRUByteArray* output);

void DecodeBase64(const rtl::AnsiString& input, rtl::AnsiString* output);
rtl::AnsiString DecodeBase64(const rtl::AnsiString& input);
void DecodeBase64(const TKRUByteArray& input, TKRUByteArray* output);

// The stream forms take the whole input from position 0 and write the whole
// output at the output's position; a short write raises EWriteError.
void EncodeBase64(rtl::TStream* input, rtl::TStream* output);
void EncodeBase64(TKRUStream* input, TKRUStream* output);
void DecodeBase64(rtl::TStream* input, rtl::TStream* output);
void DecodeBase64(TKRUStream* input, TKRUStream* output);

// The file is opened for reading; a file that cannot be opened raises
// EFOpenError with a TStream output, EKRUWin32Exception "Unable to
// determine file size" with a TKRUStream output.
void EncodeBase64File(const rtl::UnicodeString& fileName, rtl::TStream* output);
void EncodeBase64File(const rtl::UnicodeString& fileName, TKRUStream* output);
void DecodeBase64File(const rtl::UnicodeString& fileName, rtl::TStream* output);
void DecodeBase64File(const rtl::UnicodeString& fileName, TKRUStream* output);

} // namespace Nkruaf

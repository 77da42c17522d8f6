// Base64 with the standard alphabet of RFC 4648 and "=" padding, without
// line breaks.
//
// The decoder always gives three bytes for every four characters: the bytes
// that padding stands for come out as zero bytes, and callers rely on that.
// It does not check its input: a character outside the alphabet counts as 0.
#pragma once

#include "foundation/kruTypes.h"
#include "rtl/UString.h"

namespace Nkruaf {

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

} // namespace Nkruaf

/*
 * Converts bytes to padded Base64 text and back, in layers. The pointer versions do the bit work
 * on buffers the caller has sized with the two size functions; the string and byte-array versions
 * allocate a local result, fill it and then hand it over. Streams and files are read completely
 * into memory, run through a byte-array codec and written out in one go, so input that fails to
 * decode writes nothing.
 */
#include "foundation/Krubase64.h"

#include "foundation/Kruexceptionstrings.h"
#include "foundation/Krustreamutils.h"
#include "foundation/kruBasicStreams.h"
#include "foundation/kruCoreExceptions.h"
#include "rtl/Streams.h"
#include "win32/FileApi.h"

#include <array>
#include <limits>

namespace Nkruaf {

using rtl::AnsiString;

namespace {

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every byte value has an entry, so no input reads outside the table; bytes
// outside the alphabet (and "=") count as 0.
constexpr std::array<unsigned char, 256> makeDecodeTable()
{
    std::array<unsigned char, 256> table{};
    // The alphabet index is the 6-bit value, so 'A' maps to 0 and '/' to 63; value initialisation
    // has already zeroed the other entries.
    for (unsigned char i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(Alphabet[i])] = i;
    return table;
}

constexpr std::array<unsigned char, 256> DecodeTable = makeDecodeTable();

unsigned char* bytes(AnsiString& s)
{
    return reinterpret_cast<unsigned char*>(s.data());
}

const unsigned char* bytes(const AnsiString& s)
{
    return reinterpret_cast<const unsigned char*>(s.data());
}

} // namespace

unsigned int GetEncodedBase64Size(unsigned int n)
{
    // The largest length whose encoded size fits: 3221225469 bytes give 4294967292 characters, and
    // one byte more would need 4294967296, which wraps to 0.
    constexpr unsigned int largest = std::numeric_limits<unsigned int>::max() / 4 * 3;
    if (n > largest)
        throw EKRUInvalidParameter();
    // A partial group still takes four characters: 4 bytes give 4 + 4 = 8.
    return (n / 3) * 4 + (n % 3 != 0 ? 4 : 0);
}

unsigned int GetDecodedBase64Size(unsigned int n)
{
    // Padding is not looked at, so every four characters count as three bytes, which is what the
    // pointer version of DecodeBase64 writes.
    return (n / 4) * 3 + (n % 4 != 0 ? 3 : 0);
}

void EncodeBase64(const unsigned char* input, unsigned int length, unsigned char* output)
{
    unsigned int i = 0;
    // `i` never passes `length`, so the subtraction cannot wrap, whereas `i + 3` could near the
    // top of the range.
    for (; length - i >= 3; i += 3) {
        // Three bytes are split into four 6-bit indexes: "Man" is 77, 97, 110, giving 19, 22, 5,
        // 46 and so "TWFu".
        const unsigned b0 = input[i], b1 = input[i + 1], b2 = input[i + 2];
        *output++ = Alphabet[b0 >> 2];
        *output++ = Alphabet[((b0 & 3) << 4) | (b1 >> 4)];
        *output++ = Alphabet[((b1 & 0x0F) << 2) | (b2 >> 6)];
        *output++ = Alphabet[b2 & 0x3F];
    }
    const unsigned int rest = length - i;
    if (rest == 0)
        return;
    // One or two bytes are left, and a missing second byte counts as 0: "M" becomes "TQ==" and
    // "Ma" becomes "TWE=".
    const unsigned b0 = input[i];
    const unsigned b1 = rest == 2 ? input[i + 1] : 0;
    *output++ = Alphabet[b0 >> 2];
    *output++ = Alphabet[((b0 & 3) << 4) | (b1 >> 4)];
    *output++ = rest == 2 ? Alphabet[(b1 & 0x0F) << 2] : '=';
    *output = '=';
}

void DecodeBase64(const unsigned char* input, unsigned int length, unsigned char* output)
{
    // Checked before anything is written, since the loop reads whole groups of four.
    if (length % 4 != 0)
        throw EKRUException(LoadResString(E_InvalidInputLength));
    for (unsigned int i = 0; i < length; i += 4) {
        // Reverses the split: 19, 22, 5, 46 give 76 | 1 = 77, 96 | 1 = 97 and 64 | 46 = 110, which
        // is "Man" again.
        const unsigned a = DecodeTable[input[i]];
        const unsigned b = DecodeTable[input[i + 1]];
        const unsigned c = DecodeTable[input[i + 2]];
        const unsigned d = DecodeTable[input[i + 3]];
        *output++ = static_cast<unsigned char>((a << 2) | ((b >> 4) & 3));
        *output++ = static_cast<unsigned char>(((b << 4) & 0xF0) | ((c >> 2) & 0x0F));
        *output++ = static_cast<unsigned char>(((c << 6) & 0xC0) | d);
    }
}

void EncodeBase64(const AnsiString& input, AnsiString* output)
{
    const auto length = static_cast<unsigned int>(input.Length());
    AnsiString result;
    // The buffer pointer is taken after the resize, which may move the data. Working in a local
    // also lets `input` and `*output` be the same string.
    result.str().resize(GetEncodedBase64Size(length));
    EncodeBase64(bytes(input), length, bytes(result));
    *output = std::move(result);
}

AnsiString EncodeBase64(const AnsiString& input)
{
    AnsiString result;
    EncodeBase64(input, &result);
    return result;
}

void EncodeBase64(const TKRUByteArray& input, TKRUByteArray* output)
{
    const auto length = static_cast<unsigned int>(input.size());
    TKRUByteArray result(GetEncodedBase64Size(length));
    EncodeBase64(input.data(), length, result.data());
    // The swap hands over the result without copying it; the old contents of `*output` are
    // released with the local.
    output->swap(result);
}

void DecodeBase64(const AnsiString& input, AnsiString* output)
{
    const auto length = static_cast<unsigned int>(input.Length());
    AnsiString result;
    // For a bad length the buffer stays empty, which is enough because the pointer version throws
    // before it writes; `*output` then keeps its old value.
    result.str().resize(length % 4 == 0 ? GetDecodedBase64Size(length) : 0);
    DecodeBase64(bytes(input), length, bytes(result));
    *output = std::move(result);
}

AnsiString DecodeBase64(const AnsiString& input)
{
    AnsiString result;
    DecodeBase64(input, &result);
    return result;
}

void DecodeBase64(const TKRUByteArray& input, TKRUByteArray* output)
{
    const auto length = static_cast<unsigned int>(input.size());
    TKRUByteArray result(length % 4 == 0 ? GetDecodedBase64Size(length) : 0);
    DecodeBase64(input.data(), length, result.data());
    output->swap(result);
}

namespace {

using TVectorCodec = void (*)(const TKRUByteArray&, TKRUByteArray*);

// The codec finishes before the first write, so an exception from it leaves `output` untouched.
void codeStream(rtl::TStream* input, rtl::TStream* output, TVectorCodec codec)
{
    TKRUByteArray in;
    TKRUByteArray out;
    CopyStreamToBuffer(input, &in);
    codec(in, &out);
    output->WriteBuffer(out.data(), static_cast<int>(out.size()));
}

// Picks the byte-array overload and gives it the exact signature that TVectorCodec needs.
void encodeVector(const TKRUByteArray& input, TKRUByteArray* output)
{
    EncodeBase64(input, output);
}

void decodeVector(const TKRUByteArray& input, TKRUByteArray* output)
{
    DecodeBase64(input, output);
}

void codeFile(const rtl::UnicodeString& fileName, rtl::TStream* output, TVectorCodec codec)
{
    rtl::TFileStream file(fileName, rtl::fmOpenRead | rtl::fmShareCompat);
    codeStream(&file, output, codec);
}

void codeFile(const rtl::UnicodeString& fileName, TKRUStream* output, TVectorCodec codec)
{
    TKRUFileFlagsAndAttributes flags;
    flags << ffaNormal;
    TKRUFileStream file(fileName, win32::OPEN_EXISTING, win32::GENERIC_READ, win32::FILE_SHARE_READ, flags, nullptr);
    // The framework file stream does not fail on open; asking its size does.
    file.GetSize();
    // The adapters let both stream families share one codeStream.
    codeStream(file.AsTStream(), output->AsTStream(), codec);
}

} // namespace

void EncodeBase64(rtl::TStream* input, rtl::TStream* output)
{
    codeStream(input, output, encodeVector);
}

void EncodeBase64(TKRUStream* input, TKRUStream* output)
{
    codeStream(input->AsTStream(), output->AsTStream(), encodeVector);
}

void DecodeBase64(rtl::TStream* input, rtl::TStream* output)
{
    codeStream(input, output, decodeVector);
}

void DecodeBase64(TKRUStream* input, TKRUStream* output)
{
    codeStream(input->AsTStream(), output->AsTStream(), decodeVector);
}

void EncodeBase64File(const rtl::UnicodeString& fileName, rtl::TStream* output)
{
    codeFile(fileName, output, encodeVector);
}

void EncodeBase64File(const rtl::UnicodeString& fileName, TKRUStream* output)
{
    codeFile(fileName, output, encodeVector);
}

void DecodeBase64File(const rtl::UnicodeString& fileName, rtl::TStream* output)
{
    codeFile(fileName, output, decodeVector);
}

void DecodeBase64File(const rtl::UnicodeString& fileName, TKRUStream* output)
{
    codeFile(fileName, output, decodeVector);
}

} // namespace Nkruaf

/*
 * Runs a block cipher over data in ECB, CBC, CFB, OFB or counter mode; a derived class supplies
 * the cipher through DoEncrypt and DoDecrypt and may replace the block loops. A key comes from
 * SetPassword or SetCryptKey, a vector from SetInitializationVector, and Prepare must follow
 * before Encrypt or Decrypt. FeedbackVector, BlockPosition and BlockCounter carry a message's
 * state from call to call, so it can be handled in pieces until Prepare starts the next. The
 * stream and string functions are built on Encrypt and Decrypt. WorkBuffer is scratch space shared
 * by the modes, so calls on one object must not overlap.
 */
#include "crypto/Krucryptbase.h"

#include "crypto/Krucryptsupport.h"
#include "foundation/Krubase64.h"
#include "foundation/Krudatastorage.h"
#include "foundation/Kruexceptionstrings.h"
#include "foundation/Krustrutils.h"
#include "foundation/kruBasicStreams.h"
#include "foundation/kruCoreExceptions.h"
#include "rtl/Streams.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace Nkruaf {

using CryptSupport::TKRUWipedBuffer;
using CryptSupport::Wipe;
using rtl::LoadResString;

namespace {

// Blocks CTR and CBC decryption hand to the cipher at once.
constexpr unsigned int BatchBlocks = 8;
// The counter enters a block as 32 bits. One block further it would be 0 again and the keystream
// would repeat from the start.
constexpr std::uint64_t LastCounterBlock = 0xFFFFFFFFu;

[[noreturn]] void raise(const rtl::TResStringRec& message)
{
    throw EKRUCryptException(LoadResString(message));
}

// Sizes are added up in 64 bits and narrowed here, so a total that does not fit raises an error
// instead of wrapping to a small buffer size.
unsigned int checkedSize(std::uint64_t size)
{
    if (size > std::numeric_limits<unsigned int>::max())
        throw EKRUInvalidParameter();
    return static_cast<unsigned int>(size);
}

// out may be a (or b) itself.
void xorBytes(unsigned char* out, const unsigned char* a, const unsigned char* b, std::size_t n)
{
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        // Both words are loaded before the store, which is what lets out be one of the inputs.
        // Going through memcpy means the pointers need no alignment.
        std::uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        x ^= y;
        std::memcpy(out + i, &x, 8);
    }
    for (; i < n; ++i)
        out[i] = a[i] ^ b[i];
}

// Compares without stopping at the first difference.
bool equalInConstantTime(const unsigned char* a, const unsigned char* b, std::size_t n)
{
    // Collects the differing bits of every byte pair, so the running time does not tell how many
    // leading bytes agree.
    unsigned char diff = 0;
    for (std::size_t i = 0; i < n; ++i)
        diff |= a[i] ^ b[i];
    return diff == 0;
}

// Wipes a text's code units before it is released or replaced.
template <typename String>
void wipeText(String& text) noexcept
{
    Wipe(text.data(), std::size_t(text.Length()) * sizeof(typename String::value_type));
}

} // namespace

// WorkBuffer has two halves of BatchBlocks blocks, 256 bytes in all for a 16-byte block. The first
// holds the keystream or the saved cipher text, the second the counter blocks.
TKRUCryptBase::TKRUCryptBase(unsigned int blockSize) : BlockSize(blockSize), WorkBuffer(2 * BatchBlocks * blockSize)
{
    CreateHash(hksSHA256);
}

TKRUCryptBase::~TKRUCryptBase()
{
    ClearInitializationVector();
    DestroyHash();
    Wipe(CryptKey);
    Wipe(WorkBuffer);
    wipeText(Password);
}

// ----------------------------------------------------------------- keys

void TKRUCryptBase::CreateHash(TKRUHashKeySize size)
{
    switch (size) {
    case hksMD4: KeyHash = std::make_unique<TKRUMD4>(); break;
    case hksMD5: KeyHash = std::make_unique<TKRUMD5>(); break;
    case hksSHA256: KeyHash = std::make_unique<TKRUSHA2_256>(); break;
    case hksSHA384: KeyHash = std::make_unique<TKRUSHA2_384>(); break;
    default: return;
    }
    HashKeySize = size;
}

void TKRUCryptBase::DestroyHash()
{
    KeyHash.reset();
}

void TKRUCryptBase::SetHashKeySize(TKRUHashKeySize size)
{
    // Refused before DestroyHash, so an invalid size leaves the old KeyHash in place; other
    // methods use it without a null test.
    if (size > hksSHA384)
        raise(E_HashInvalidKeySize);
    DestroyHash();
    CreateHash(size);
}

void TKRUCryptBase::SetPassword(const rtl::UnicodeString& password)
{
    if (Password == password)
        return;
    // The first pass, with no buffer, just gives the number of UTF-8 bytes; the second writes them
    // into a buffer that is wiped. The buffer has at least one byte, even for a length of 0.
    const std::size_t length = UTF16BufferToUTF8Buffer(password.data(), std::size_t(password.Length()), nullptr);
    TKRUWipedBuffer utf8(std::max<std::size_t>(length, 1));
    UTF16BufferToUTF8Buffer(password.data(), std::size_t(password.Length()), reinterpret_cast<char*>(utf8.data()));
    // The old key is wiped before resize, which may move the array and release the old memory with
    // the key still in it. The new key is as long as the digest, so the hash decides the key size.
    Wipe(CryptKey);
    CryptKey.resize(KeyHash->DigestSize);
    KeyHash->HashData(utf8.data(), checkedSize(length), CryptKey.data());
    wipeText(Password);
    Password = password;
}

void TKRUCryptBase::SetCryptKey(const unsigned char* key, unsigned int size)
{
    // Validated first, so a refused size leaves the present key and password as they were. The key
    // argument must not point into CryptKey, which is wiped before it is read.
    ValidateCryptKeySize(size);
    wipeText(Password);
    // The password no longer matches the key. Were it kept, SetPassword with the same text would
    // return early and leave this raw key in use.
    Password = rtl::UnicodeString();
    Wipe(CryptKey);
    CryptKey.assign(key, key + size);
}

void TKRUCryptBase::SetCryptKey(const TKRUByteArray& key)
{
    SetCryptKey(key.data(), static_cast<unsigned int>(key.size()));
}

void TKRUCryptBase::SetInitializationVector(const unsigned char* iv)
{
    // Null keeps the vector already set. Otherwise BlockSize bytes are read from iv. BlockPosition
    // and BlockCounter are not reset here but in DoPrepare, so the vector for a new message is set
    // before Prepare.
    if (!iv)
        return;
    Wipe(InitializationVector);
    Wipe(FeedbackVector);
    InitializationVector.assign(iv, iv + BlockSize);
    FeedbackVector = InitializationVector;
}

void TKRUCryptBase::SetInitializationVector(const TKRUByteArray& iv)
{
    // The pointer form cannot know how many bytes it was given, so the length is checked here.
    if (iv.size() != BlockSize)
        raise(E_CryptInitializationVectorIncorrectSize);
    SetInitializationVector(iv.data());
}

void TKRUCryptBase::ClearInitializationVector()
{
    Wipe(FeedbackVector);
    Wipe(InitializationVector);
}

void TKRUCryptBase::Prepare()
{
    // ECB uses no vector. A mode value beyond emCTR passes this test and is refused later by the
    // switch in Encrypt or Decrypt.
    if (Mode != emECB && Mode <= emCTR && FeedbackVector.empty())
        raise(E_CryptInitializationVectorNotInit);
    DoPrepare();
    // Set last, so a DoPrepare that throws does not mark the object as ready.
    Prepared = true;
}

void TKRUCryptBase::DoPrepare()
{
    // The modes overwrite FeedbackVector or advance the counters as they go. Putting all three
    // back makes the next message start from InitializationVector again; an override must keep
    // these resets.
    BlockPosition = 0;
    BlockCounter = 0;
    Wipe(FeedbackVector);
    FeedbackVector = InitializationVector;
}

unsigned int TKRUCryptBase::GetOutputSize(unsigned int size) const
{
    // The other three modes work byte by byte and keep the length. ECB and CBC round up to whole
    // blocks: with 16-byte blocks 20 gives 32, while 16 stays 16 and 0 stays 0, so full blocks get
    // no extra padding.
    if (Mode != emECB && Mode != emCBC)
        return size;
    return checkedSize((std::uint64_t(size) + BlockSize - 1) / BlockSize * BlockSize);
}

// ----------------------------------------------------------------- data

void TKRUCryptBase::Encrypt(const unsigned char* in, unsigned int size, unsigned char* out)
{
    if (!Prepared)
        raise(E_CryptEncryptionIsNotPrepared);
    // out must have room for outSize bytes, which in ECB and CBC can be more than size.
    const unsigned int outSize = GetOutputSize(size);
    std::unique_ptr<TKRUWipedBuffer> padded;
    // Padding is applied in each call, so a message handed over in pieces may have an incomplete
    // block in its last piece only. The padded copy is needed because in is the caller's constant
    // data, and it holds plain text, hence the wiped buffer.
    if ((Mode == emECB || Mode == emCBC) && size != outSize) {
        if (!PadWithCharacter && !OnPadData)
            raise(E_CryptInputDataNotPadded);
        padded = std::make_unique<TKRUWipedBuffer>(outSize);
        if (size)
            std::memcpy(padded->data(), in, size);
        // PadWithCharacter takes precedence over OnPadData. For 20 bytes and 16-byte blocks the
        // padding fills 12 bytes from offset 20. Its length is recorded nowhere, so whoever
        // decrypts must know the plain size.
        if (PadWithCharacter)
            std::memset(padded->data() + size, PadCharacter, outSize - size);
        else
            OnPadData(this, padded->data(), size, outSize - size);
        in = padded->data();
        size = outSize;
    }
    switch (Mode) {
    case emECB: ECBEncrypt(in, size, out); break;
    case emCBC: CBCEncrypt(in, size, out); break;
    case emCFB: CFBEncrypt(in, size, out); break;
    case emOFB: OFBEncrypt(in, size, out); break;
    case emCTR: CTREncrypt(in, size, out); break;
    default: raise(E_CryptUnknownEncryptionMode);
    }
    // The storage receives the cipher text including the padded block, and only after the mode
    // function has succeeded.
    if (DataStorage)
        DataStorage->ProcessData(out, outSize);
}

void TKRUCryptBase::Decrypt(const unsigned char* in, unsigned int size, unsigned char* out)
{
    if (!Prepared)
        raise(E_CryptDecryptionIsNotPrepared);
    switch (Mode) {
    case emECB: ECBDecrypt(in, size, out); break;
    case emCBC: CBCDecrypt(in, size, out); break;
    case emCFB: CFBDecrypt(in, size, out); break;
    case emOFB: OFBDecrypt(in, size, out); break;
    case emCTR: CTRDecrypt(in, size, out); break;
    default: raise(E_CryptUnknownDecryptionMode);
    }
    // ECB and CBC have refused incomplete blocks by now, so this size equals the input's. Padding
    // is not removed: it is still at the end of out and goes to the storage as well.
    if (DataStorage)
        DataStorage->ProcessData(out, GetOutputSize(size));
}

void TKRUCryptBase::Encrypt(const TKRUByteArray& in, TKRUByteArray* out)
{
    if (!out)
        return;
    // Taken before out is resized: in and out may be one array, and its new length must not count
    // as input. For the same reason in.data() is read after the resize, which may move the bytes.
    const unsigned int size = checkedSize(in.size());
    const unsigned int outSize = GetOutputSize(size);
    // out grows when needed but does not shrink, so a longer array keeps its length and its bytes
    // after outSize.
    if (out->size() < outSize)
        out->resize(outSize);
    // In place the input must survive until it is read.
    if (&in != out)
        std::fill_n(out->begin(), outSize, 0);
    Encrypt(in.data(), size, out->data());
}

void TKRUCryptBase::Decrypt(const TKRUByteArray& in, TKRUByteArray* out)
{
    if (!out)
        return;
    const unsigned int size = checkedSize(in.size());
    if (out->size() < size)
        out->resize(size);
    // Here the whole of out is cleared, not just the first size bytes, so a longer array ends in
    // zeros.
    if (&in != out)
        std::fill(out->begin(), out->end(), 0);
    Decrypt(in.data(), size, out->data());
}

// ---------------------------------------------------------------- modes

void TKRUCryptBase::RequireFeedbackVector() const
{
    // Checked again when data arrives, because the vector may have changed since Prepare and the
    // modes read BlockSize bytes through a raw pointer.
    if (FeedbackVector.size() != BlockSize)
        raise(E_CryptInitializationVectorNotInit);
}

// The plain loop for a cipher without a faster way. ECB and the counter mode encrypt through it,
// so an override speeds up both; blocks must stay independent of each other.
void TKRUCryptBase::DoEncryptBlocks(const unsigned char* in, unsigned char* out, unsigned int count)
{
    for (unsigned int k = 0; k < count; ++k)
        DoEncrypt(in + k * BlockSize, out + k * BlockSize);
}

void TKRUCryptBase::DoDecryptBlocks(const unsigned char* in, unsigned char* out, unsigned int count)
{
    for (unsigned int k = 0; k < count; ++k)
        DoDecrypt(in + k * BlockSize, out + k * BlockSize);
}

void TKRUCryptBase::ECBEncrypt(const unsigned char* in, unsigned int size, unsigned char* out)
{
    // The mask gives the remainder only for a block size that is a power of two: 20 & 15 is 4 and
    // raises, 32 & 15 is 0 and passes.
    if (size & (BlockSize - 1))
        raise(E_CryptInvalidECBInput);
    DoEncryptBlocks(in, out, size / BlockSize);
}

void TKRUCryptBase::ECBDecrypt(const unsigned char* in, unsigned int size, unsigned char* out)
{
    if (size & (BlockSize - 1))
        raise(E_CryptInvalidECBInput);
    DoDecryptBlocks(in, out, size / BlockSize);
}

void TKRUCryptBase::DoCBCEncryptBlocks(const unsigned char* in, unsigned char* out, unsigned int count,
                                      unsigned char* chain)
{
    // Each block needs the cipher text of the one before, so there is nothing to batch. The input
    // is read before out is written, so both may be the same buffer. On return chain holds the
    // last cipher block, from which the next call continues.
    for (unsigned int k = 0; k < count; ++k, in += BlockSize, out += BlockSize) {
        xorBytes(chain, chain, in, BlockSize);
        DoEncrypt(chain, chain);
        std::memcpy(out, chain, BlockSize);
    }
}

void TKRUCryptBase::DoCBCDecryptBlocks(const unsigned char* in, unsigned char* out, unsigned int count,
                                      unsigned char* chain)
{
    // Blocks are deciphered in batches; the saved cipher text lets in and
    // out be the same.
    unsigned char* saved = WorkBuffer.data();
    for (unsigned int k = 0; k < count;) {
        const unsigned int blocks = std::min(count - k, BatchBlocks);
        const unsigned int bytes = blocks * BlockSize;
        const unsigned int at = k * BlockSize;
        std::memcpy(saved, in + at, bytes);
        DoDecryptBlocks(in + at, out + at, blocks);
        // The first block of the batch is combined with the chain from before, the others with the
        // saved cipher text one block earlier. With three 16-byte blocks the second call covers 32
        // bytes; with one block it covers none.
        xorBytes(out + at, out + at, chain, BlockSize);
        xorBytes(out + at + BlockSize, out + at + BlockSize, saved, bytes - BlockSize);
        // Must follow the XOR above, which still needs the old chain. The last cipher block then
        // serves the next batch or the next call.
        std::memcpy(chain, saved + bytes - BlockSize, BlockSize);
        k += blocks;
    }
}

void TKRUCryptBase::DoCounterBlocks(const unsigned char* vector, std::uint32_t first, const unsigned char* in,
                                   unsigned char* out, unsigned int count)
{
    // The counter blocks of a batch differ from the vector only in their
    // first bytes: the vector is copied in once, then only those change.
    unsigned char* keystream = WorkBuffer.data();
    unsigned char* counters = keystream + BatchBlocks * BlockSize;
    for (unsigned int b = 0; b < BatchBlocks; ++b)
        std::memcpy(counters + b * BlockSize, vector, BlockSize);
    while (count) {
        const unsigned int blocks = std::min(count, BatchBlocks);
        // ApplyCounterIncrement starts from FeedbackVector each time, not from the block, so
        // earlier counters leave no trace. It also means that vector must hold the same bytes as
        // FeedbackVector, as it does when CounterStep calls.
        for (unsigned int b = 0; b < blocks; ++b)
            ApplyCounterIncrement(counters + b * BlockSize, first + b);
        DoEncryptBlocks(counters, keystream, blocks);
        xorBytes(out, in, keystream, blocks * BlockSize);
        in += blocks * BlockSize;
        out += blocks * BlockSize;
        count -= blocks;
        first += blocks;
    }
}

void TKRUCryptBase::CBCEncrypt(const unsigned char* in, unsigned int size, unsigned char* out)
{
    if (size & (BlockSize - 1))
        raise(E_CryptInvalidCBCInput);
    if (!size)
        return;
    RequireFeedbackVector();
    // FeedbackVector itself is the chain, so it is updated in place and a later call goes on with
    // the same message.
    DoCBCEncryptBlocks(in, out, size / BlockSize, FeedbackVector.data());
}

void TKRUCryptBase::CBCDecrypt(const unsigned char* in, unsigned int size, unsigned char* out)
{
    if (size & (BlockSize - 1))
        raise(E_CryptInvalidCBCInput);
    if (!size)
        return;
    RequireFeedbackVector();
    DoCBCDecryptBlocks(in, out, size / BlockSize, FeedbackVector.data());
}

// CFB and OFB: the register is enciphered whenever a block starts and its
// bytes are the keystream. CFB (feedback of whole blocks) puts the cipher
// text back into the register; OFB leaves it.
void TKRUCryptBase::RegisterStep(const unsigned char* in, unsigned int size, unsigned char* out, TRegisterUse use)
{
    if (!size)
        return;
    RequireFeedbackVector();
    unsigned char* reg = FeedbackVector.data();
    while (size) {
        // The register is enciphered when a block's first byte is needed, not when the previous
        // block ends. With 16-byte blocks a 20-byte call enciphers twice and stops at position 4;
        // the next call goes on with register byte 4.
        if (BlockPosition == 0)
            DoEncrypt(reg, reg);
        const unsigned int n = std::min(size, BlockSize - BlockPosition);
        unsigned char* r = reg + BlockPosition;
        if (use == TRegisterUse::OutputFeedback) {
            xorBytes(out, in, r, n);
        } else {
            for (unsigned int i = 0; i < n; ++i) {
                // c is the cipher byte in both directions. It is taken before out[i] is written,
                // so in and out may be the same, and storing it makes the full register the
                // previous cipher block.
                const unsigned char c = use == TRegisterUse::FeedbackDecrypt ? in[i] : in[i] ^ r[i];
                out[i] = use == TRegisterUse::FeedbackDecrypt ? c ^ r[i] : c;
                r[i] = c;
            }
        }
        in += n;
        out += n;
        size -= n;
        BlockPosition = (BlockPosition + n) & (BlockSize - 1);
    }
}

void TKRUCryptBase::CFBEncrypt(const unsigned char* in, unsigned int size, unsigned char* out)
{
    RegisterStep(in, size, out, TRegisterUse::FeedbackEncrypt);
}

void TKRUCryptBase::CFBDecrypt(const unsigned char* in, unsigned int size, unsigned char* out)
{
    // CFB makes the same keystream in both directions, so decryption also runs the cipher forwards
    // and does not use DoDecrypt.
    RegisterStep(in, size, out, TRegisterUse::FeedbackDecrypt);
}

void TKRUCryptBase::OFBEncrypt(const unsigned char* in, unsigned int size, unsigned char* out)
{
    RegisterStep(in, size, out, TRegisterUse::OutputFeedback);
}

void TKRUCryptBase::OFBDecrypt(const unsigned char* in, unsigned int size, unsigned char* out)
{
    // XOR with the same keystream undoes itself, so this is the same operation as OFBEncrypt.
    RegisterStep(in, size, out, TRegisterUse::OutputFeedback);
}

void TKRUCryptBase::ApplyCounterIncrement(unsigned char* block, std::uint32_t counter) const
{
    // The counter is XORed into the vector's first bytes, lowest byte first, not added. With
    // vector bytes 01 00 00 00, counter 1 gives 00 00 00 00 and counter 2 gives 03 00 00 00. Just
    // these bytes are written, so the caller must already have copied the rest of the vector into
    // block.
    const unsigned char* vector = FeedbackVector.data();
    if (BlockSize < 4) {
        for (unsigned int i = 0; i < BlockSize; ++i)
            block[i] = static_cast<unsigned char>(vector[i] ^ (counter >> (8 * i)));
        return;
    }
    // Read whole before writing: block may be the vector itself.
    const std::uint32_t word = (std::uint32_t(vector[0]) | std::uint32_t(vector[1]) << 8 |
                                std::uint32_t(vector[2]) << 16 | std::uint32_t(vector[3]) << 24) ^
                               counter;
    for (unsigned int i = 0; i < 4; ++i)
        block[i] = static_cast<unsigned char>(word >> (8 * i));
}

void TKRUCryptBase::CheckCounterRange(unsigned int size) const
{
    // Computes the number of the last block the call would touch. With 16-byte blocks, position 4
    // in the last block leaves room for 12 bytes: (4 + 12 - 1) / 16 is 0, while 13 bytes give 1
    // and raise. A size of 0 is excluded because of the subtraction.
    if (size && BlockCounter + (std::uint64_t(BlockPosition) + size - 1) / BlockSize > LastCounterBlock)
        raise(E_CryptInvalidInput);
}

void TKRUCryptBase::CounterStep(const unsigned char* in, unsigned int size, unsigned char* out)
{
    if (!size)
        return;
    RequireFeedbackVector();
    // Done before any output, so a refused call writes nothing and leaves the position unchanged.
    CheckCounterRange(size);
    unsigned char* keystream = WorkBuffer.data();
    auto fillCounterBlock = [this](unsigned char* block, std::uint64_t counter) {
        std::memcpy(block, FeedbackVector.data(), BlockSize);
        ApplyCounterIncrement(block, static_cast<std::uint32_t>(counter));
    };
    // BlockCounter is the block in progress and BlockPosition the bytes of it already used. At
    // position 4 with 16-byte blocks, 40 bytes split into 12 to finish the block, one whole block
    // of 16, and 12 that leave the position at 12.
    if (BlockPosition) {
        // The rest of a partly used block: its keystream again, alone.
        fillCounterBlock(keystream, BlockCounter);
        DoEncrypt(keystream, keystream);
        const unsigned int n = std::min(size, BlockSize - BlockPosition);
        xorBytes(out, in, keystream + BlockPosition, n);
        in += n;
        out += n;
        size -= n;
        BlockPosition += n;
        // If the block is not finished, size is now 0 and the steps below do nothing. They can
        // therefore rely on starting at a block boundary.
        if (BlockPosition == BlockSize) {
            BlockPosition = 0;
            ++BlockCounter;
        }
    }
    const unsigned int blocks = size / BlockSize;
    if (blocks) {
        DoCounterBlocks(FeedbackVector.data(), static_cast<std::uint32_t>(BlockCounter), in, out, blocks);
        in += blocks * BlockSize;
        out += blocks * BlockSize;
        size -= blocks * BlockSize;
        BlockCounter += blocks;
    }
    if (size) {
        // A final partial block: its keystream, of which the rest is used
        // by the next call.
        fillCounterBlock(keystream, BlockCounter);
        DoEncrypt(keystream, keystream);
        xorBytes(out, in, keystream, size);
        // BlockCounter stays as it is, because the same block is needed again for its remaining
        // bytes.
        BlockPosition = size;
    }
}

void TKRUCryptBase::CTREncrypt(const unsigned char* in, unsigned int size, unsigned char* out)
{
    CounterStep(in, size, out);
}

void TKRUCryptBase::CTRDecrypt(const unsigned char* in, unsigned int size, unsigned char* out)
{
    // The keystream does not depend on the data, so decrypting is the same step.
    CounterStep(in, size, out);
}

// -------------------------------------------------------------- streams

void TKRUCryptBase::EncryptStream(rtl::TStream* source, std::int64_t count, rtl::TStream* target,
                                  bool restorePosition)
{
    const std::int64_t position = source->Position();
    // -1 stands for the whole source from its start, whatever its position; other counts begin at
    // the current position.
    if (count < -1)
        raise(E_CryptInvalidInput);
    TKRUWipedBuffer input(BlockSize);
    TKRUWipedBuffer output(BlockSize);
    CryptSupport::RunRestoringPosition(source, position, restorePosition, [&] {
        if (count == -1) {
            source->SetPosition(0);
            count = source->Size();
        }
        while (count) {
            const int chunk = static_cast<int>(std::min<std::int64_t>(count, BlockSize));
            std::memset(input.data(), 0, BlockSize);
            source->ReadBuffer(input.data(), chunk);
            Encrypt(input.data(), unsigned(chunk), output.data());
            // A whole block is written even for a short last chunk, so 20 bytes become 32 with
            // 16-byte blocks. DecryptStream needs that multiple, and also the original 20 as its
            // plainSize.
            target->WriteBuffer(output.data(), int(BlockSize));
            count -= chunk;
        }
    });
}

void TKRUCryptBase::DecryptStream(rtl::TStream* source, std::int64_t count, rtl::TStream* target,
                                  std::int64_t plainSize, bool restorePosition)
{
    const std::int64_t position = source->Position();
    const std::int64_t whole = count == -1 ? source->Size() : count;
    // Checked before the source is moved or the target written. A count below -1 is caught here
    // too, since whole is then negative.
    if (whole < 0 || whole % BlockSize || plainSize < 0)
        raise(E_CryptInvalidInput);
    TKRUWipedBuffer input(BlockSize);
    TKRUWipedBuffer output(BlockSize);
    CryptSupport::RunRestoringPosition(source, position, restorePosition, [&] {
        if (count == -1)
            source->SetPosition(0);
        for (std::int64_t left = whole; left; left -= BlockSize) {
            source->ReadBuffer(input.data(), int(BlockSize));
            Decrypt(input.data(), BlockSize, output.data());
            // Cuts off what was added to fill the last block: with plainSize 20 and two 16-byte
            // blocks, 16 and then 4 bytes are written. Once plainSize is used up, further blocks
            // are still read but add nothing.
            const int n = static_cast<int>(std::min<std::int64_t>(plainSize, BlockSize));
            target->WriteBuffer(output.data(), n);
            plainSize -= n;
        }
    });
}

void TKRUCryptBase::EncryptStream(TKRUStream* source, std::int64_t count, TKRUStream* target, bool restorePosition)
{
    EncryptStream(source->AsTStream(), count, target->AsTStream(), restorePosition);
}

void TKRUCryptBase::DecryptStream(TKRUStream* source, std::int64_t count, TKRUStream* target, std::int64_t plainSize,
                                  bool restorePosition)
{
    DecryptStream(source->AsTStream(), count, target->AsTStream(), plainSize, restorePosition);
}

// ------------------------------------------------------ encrypted strings

rtl::AnsiString TKRUCryptBase::EncodeStringToBase64(const rtl::UnicodeString& text, bool withHash)
{
    // Restarts from the vector, so each string can be decoded by itself. The bytes before Base64
    // are the optional digest, the cipher text and a '!'. The cipher text covers a four-byte
    // length, lowest byte first, and the UTF-8 text.
    Prepare();
    // Straight into the wiped buffer: no copy of the plain text is left
    // behind.
    const std::size_t length = UTF16BufferToUTF8Buffer(text.data(), std::size_t(text.Length()), nullptr);
    const unsigned int plainSize = checkedSize(std::uint64_t(length) + 4);
    const std::uint32_t n = plainSize - 4;
    TKRUWipedBuffer plain(plainSize);
    for (int i = 0; i < 4; ++i)
        plain[i] = static_cast<unsigned char>(n >> (8 * i));
    UTF16BufferToUTF8Buffer(text.data(), std::size_t(text.Length()), reinterpret_cast<char*>(plain.data() + 4));

    const unsigned int digestSize = withHash ? KeyHash->DigestSize : 0;
    const unsigned int cipherSize = GetOutputSize(plainSize);
    // For "abc" the plain data is 03 00 00 00 61 62 63. In CBC with 16-byte blocks and a 32-byte
    // digest this makes 32 + 16 + 1 = 49 bytes.
    TKRUByteArray buffer(checkedSize(std::uint64_t(digestSize) + cipherSize + 1));
    Encrypt(plain.data(), plainSize, buffer.data() + digestSize);
    // Marks the end of the cipher text, which may itself end in zero bytes that the decoder could
    // not tell from those for "=".
    buffer[digestSize + cipherSize] = '!';
    // The digest covers the length and the text before encryption, without the padding, because
    // the decoder can find exactly these bytes again.
    if (withHash)
        KeyHash->HashData(plain.data(), plainSize, buffer.data());

    const auto bufferSize = static_cast<unsigned int>(buffer.size());
    rtl::AnsiString result;
    result.SetLength(int(GetEncodedBase64Size(bufferSize)));
    EncodeBase64(buffer.data(), bufferSize, reinterpret_cast<unsigned char*>(result.data()));
    return result;
}

rtl::UnicodeString TKRUCryptBase::DecodeStringFromBase64(const rtl::AnsiString& text, bool withHash)
{
    Prepare();
    if (text.IsEmpty())
        raise(E_CryptNothingToDecode);
    TKRUByteArray encoded;
    StringToBuffer(text, &encoded);
    TKRUByteArray decoded;
    DecodeBase64(encoded, &decoded);
    // A destructor does the wiping, so it also happens when one of the checks below throws.
    struct TWipeOnExit {
        TKRUByteArray& bytes;
        ~TWipeOnExit() { Wipe(bytes); }
    } wipeDecoded{decoded};

    // The decoder gives a zero byte for every "=".
    std::size_t size = decoded.size();
    // The loop stops at the '!', so zero bytes of the cipher text before it are kept.
    while (size && decoded[size - 1] == 0)
        --size;
    if (!size || decoded[size - 1] != '!')
        raise(E_CryptInvalidInput);
    --size;
    const unsigned int digestSize = withHash ? KeyHash->DigestSize : 0;
    // Must come before the subtraction below, which would wrap. withHash and the hash in use must
    // match those of the encoder, as the digest size decides where the cipher text begins.
    if (size < digestSize)
        raise(E_CryptInvalidInput);

    const unsigned int cipherSize = checkedSize(size - digestSize);
    TKRUWipedBuffer plain(cipherSize);
    Decrypt(decoded.data() + digestSize, cipherSize, plain.data());
    // Guards both the reading of the four length bytes and the subtraction cipherSize - 4.
    if (cipherSize < 4)
        raise(E_CryptInvalidDecoding);
    std::uint32_t count = 0;
    for (int i = 0; i < 4; ++i)
        count |= std::uint32_t(plain[i]) << (8 * i);
    // The length comes from the decrypted data, so it is limited to what is there: 16 bytes of
    // cipher text allow at most 12 bytes of text. Anything after the text is padding and is
    // ignored. The limit also keeps count + 4 from overflowing.
    if (count > cipherSize - 4)
        raise(E_CryptInvalidDecoding);
    if (withHash) {
        TKRUWipedBuffer digest(digestSize);
        KeyHash->HashData(plain.data(), count + 4, digest.data());
        if (!equalInConstantTime(digest.data(), decoded.data(), digestSize))
            raise(E_CryptHashMismatch);
    }
    const auto* utf8 = reinterpret_cast<const char*>(plain.data() + 4);
    rtl::UnicodeString result;
    // The first conversion gives the number of UTF-16 units, so the string has its final size
    // before the second writes into it.
    result.SetLength(int(UTF8BufferToUTF16Buffer(utf8, count, nullptr)));
    UTF8BufferToUTF16Buffer(utf8, count, result.data());
    return result;
}

} // namespace Nkruaf

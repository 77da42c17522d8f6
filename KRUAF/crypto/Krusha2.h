// SHA-224, SHA-256, SHA-384 and SHA-512 as plain functions on caller-owned
// contexts, exported outside any namespace for callers that want a digest
// without objects. The contexts have no constructor: a *_begin call starts
// them. Lengths are 32-bit; feed longer data in pieces.
#pragma once

#include <cstdint>

// SHA-256 (and SHA-224): byte count (low word first), hash words, and the
// block being filled, all in the machine's word order.
struct sha256_ctx {
    std::uint32_t count[2];
    std::uint32_t hash[8];
    std::uint32_t wbuf[16];
};

// SHA-512 (and SHA-384): the same with 64-bit words and 128-byte blocks.
struct sha512_ctx {
    std::uint64_t count[2];
    std::uint64_t hash[8];
    std::uint64_t wbuf[16];
};

// Either context, with the digest length in bytes (28, 32, 48 or 64) that
// sha2_begin chose.
struct sha2_ctx {
    union {
        sha256_ctx ctx256[1];
        sha512_ctx ctx512[1];
    } uu[1];
    std::uint32_t sha2_len;
};

void sha224_begin(sha256_ctx ctx[1]);
void sha256_begin(sha256_ctx ctx[1]);
void sha384_begin(sha512_ctx ctx[1]);
void sha512_begin(sha512_ctx ctx[1]);

// Serves SHA-224 too.
void sha256_hash(const unsigned char data[], std::uint32_t length, sha256_ctx ctx[1]);
// Serves SHA-384 too.
void sha512_hash(const unsigned char data[], std::uint32_t length, sha512_ctx ctx[1]);

// Finish and write 28, 32, 48 or 64 bytes. The context is not cleared.
void sha224_end(unsigned char digest[], sha256_ctx ctx[1]);
void sha256_end(unsigned char digest[], sha256_ctx ctx[1]);
void sha384_end(unsigned char digest[], sha512_ctx ctx[1]);
void sha512_end(unsigned char digest[], sha512_ctx ctx[1]);

void sha224(unsigned char digest[], const unsigned char data[], std::uint32_t length);
void sha256(unsigned char digest[], const unsigned char data[], std::uint32_t length);
void sha384(unsigned char digest[], const unsigned char data[], std::uint32_t length);
void sha512(unsigned char digest[], const unsigned char data[], std::uint32_t length);

// Compress the full block buffer (already in word order) into the hash words.
void sha256_compile(sha256_ctx ctx[1]);
void sha512_compile(sha512_ctx ctx[1]);

// size 224/28, 256/32, 384/48 or 512/64 starts the context and returns 0;
// any other size returns 1 and leaves the context untouched.
int sha2_begin(std::uint32_t size, sha2_ctx ctx[1]);
// Dispatch on the length sha2_begin stored; an unknown length does nothing.
void sha2_hash(const unsigned char data[], std::uint32_t length, sha2_ctx ctx[1]);
void sha2_end(unsigned char digest[], sha2_ctx ctx[1]);
// One-shot digest; 1 (and the digest untouched) for an unknown size.
int sha2(unsigned char digest[], std::uint32_t size, const unsigned char data[], std::uint32_t length);

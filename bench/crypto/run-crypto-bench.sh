#!/usr/bin/env bash
# Runs the crypto ratios: the portable group against OpenSSL with its AES-NI,
# PCLMULQDQ and SHA-NI code masked, the native group with nothing masked.
# Usage: bench/crypto/run-crypto-bench.sh [build-dir]
set -euo pipefail
build=${1:-build}
bench="$build/bench/crypto/crypto_bench"
OPENSSL_ia32cap="~0x200000200000000:~0x20000000" "$bench" --benchmark_filter='^Ratio_CryptoPortable/'
"$bench" --benchmark_filter='^Ratio_CryptoNative/'

// Processor identification.
#pragma once

#include <cstdint>

namespace Nkruaf {

// Runs CPUID with EAX = leaf and ECX = 0 and stores EAX, EBX, ECX, EDX in
// that order. All zero on a processor without CPUID.
void AsmCPUID(std::uint32_t (&result)[4], std::uint32_t leaf);

// Whether the ID flag (bit 21) of EFLAGS can be changed, which tells that
// CPUID is there. The flag is restored afterwards.
bool AsmIsCPUIDAvailable();

} // namespace Nkruaf

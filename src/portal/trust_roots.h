#pragma once
// Debian's copy of Mozilla's root list (PEM), compiled in so the system's store is never read.
// A test build compiles in its test CA instead (PELVAN_TRUST_ROOTS).

#include <cstdint>
#include <span>

extern const std::span<const std::uint8_t> pelvan_builtin_roots;

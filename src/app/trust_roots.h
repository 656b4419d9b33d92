#pragma once
// Debian's copy of Mozilla's root list (PEM), compiled in so the system's store is never read.

#include <cstdint>
#include <span>

extern const std::span<const std::uint8_t> pelvan_mozilla_roots;

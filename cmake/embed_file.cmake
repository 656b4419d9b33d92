# Script mode: writes OUTPUT, a C++ source that holds the bytes of INPUT as SYMBOL.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_len)
math(EXPR size "${hex_len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}" "#include <cstdint>\n#include <span>\n\nnamespace {\nalignas(16) const std::uint8_t bytes[] = {\n${bytes}0x00};\n}  // namespace\n\nextern const std::span<const std::uint8_t> ${SYMBOL};\nconst std::span<const std::uint8_t> ${SYMBOL}{bytes, ${size}};\n")

# Writes a C++ source holding the bytes of a file, so the game carries its font
# with it and never looks for one on the player's machine.
#   cmake -DINPUT=font.ttf -DOUTPUT=FontData.cpp -DSYMBOL=kUiFont -P EmbedFile.cmake
if(NOT EXISTS "${INPUT}")
    message(FATAL_ERROR "EmbedFile: ${INPUT} not found")
endif()
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR byte_count "${hex_length} / 2")
# 0x.. per byte, with a line break every 32 bytes to keep lines sane.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
    "// Generated at build time from ${INPUT}; do not edit.\n"
    "#include <cstddef>\n"
    "namespace tints::render {\n"
    "extern const unsigned char ${SYMBOL}[];\n"
    "extern const std::size_t ${SYMBOL}Size;\n"
    "const unsigned char ${SYMBOL}[] = {\n${bytes}\n};\n"
    "const std::size_t ${SYMBOL}Size = ${byte_count};\n"
    "}  // namespace tints::render\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")

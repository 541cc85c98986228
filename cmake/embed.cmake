# Writes a C++ source that holds files as byte arrays, each seen as a
# std::string_view named embedded_<NAME> (declared in studio/web_assets.h).
# Usage: cmake -DOUT=file.cpp -DFILES="NAME=path;NAME=path" -P embed.cmake
set(text "// Made at build time by cmake/embed.cmake from the files it names.\n#include \"studio/web_assets.h\"\n\n")
foreach(pair IN LISTS FILES)
  string(FIND "${pair}" "=" eq)
  string(SUBSTRING "${pair}" 0 ${eq} name)
  math(EXPR from "${eq} + 1")
  string(SUBSTRING "${pair}" ${from} -1 path)
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # About 20 bytes a line.
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){20})" "\\1\n" bytes "${bytes}")
  string(APPEND text "static const unsigned char bytes_${name}[${size} + 1] = {\n${bytes}0};\n")
  string(APPEND text "const std::string_view embedded_${name}(reinterpret_cast<const char*>(bytes_${name}), ${size});\n\n")
endforeach()
file(WRITE "${OUT}.tmp" "${text}")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)

# cmake -DINPUT=file -DOUTPUT=source.cpp -DHEADER=header -DFUNCTION=name -P EmbedFile.cmake
# Writes a C++ source whose function returns the input file's bytes.
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
if(bytes STREQUAL "")
  set(body "std::span<const uint8_t> ${FUNCTION}() { return {}; }\n")
else()
  set(body "namespace {\nconst uint8_t kBytes[] = {\n${bytes}};\n}\n\nstd::span<const uint8_t> ${FUNCTION}() { return kBytes; }\n")
endif()
file(WRITE "${OUTPUT}" "// Generated from ${INPUT} by cmake/EmbedFile.cmake.\n#include \"${HEADER}\"\n\n${body}")

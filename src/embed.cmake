# Writes a C++ source defining `const unsigned char* <FUNCTION>()` over the
# bytes of INPUT (followed by one NUL, so text files read as C strings), in
# namespace NAMESPACE.  cmake -DINPUT=… -DOUTPUT=… -DFUNCTION=… -DNAMESPACE=… -P embed.cmake
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT} "// Generated from ${INPUT}; do not edit.\n"
  "namespace ${NAMESPACE} {\n"
  "namespace { const unsigned char kBytes[] = {\n${bytes}0x00};\n}\n"
  "const unsigned char* ${FUNCTION}() { return kBytes; }\n"
  "}\n")

# Writes OUTPUT, a header holding the bytes of the language pack INPUT as the array NAME,
# so that the program carries the English texts of the very file that is installed.
file(READ "${INPUT}" content HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${content}")
file(WRITE "${OUTPUT}.new" "// Generated from ${INPUT} by EmbedLanguagePack.cmake; edit that file.
#pragma once
namespace whisker {
inline constexpr char ${NAME}[] = {
${bytes}'\\0'};
}  // namespace whisker
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")

# Writes OUTPUT, a C++ source defining tillora::bridge::scripts::NAME as the
# bytes of SCRIPT. Bytes are written as hex escapes, so no character of the
# script can end or bend the C++ literal.
file(READ "${SCRIPT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
# Many short literals instead of one long line, for compilers and readers alike.
string(REPEAT "\\\\x[0-9a-f][0-9a-f]" 24 chunk)
string(REGEX REPLACE "(${chunk})" "\\1\"\n    \"" escaped "${escaped}")
get_filename_component(script_name "${SCRIPT}" NAME)

file(WRITE "${OUTPUT}" "// Generated from bridge/js/${script_name} at build time; edit that file instead.
#include \"bridge/js/page_scripts.hpp\"

namespace tillora::bridge::scripts {
namespace {
constexpr char ${NAME}_text[] =
    \"${escaped}\";
}  // namespace

constinit const std::string_view ${NAME}{${NAME}_text, sizeof(${NAME}_text) - 1};
}  // namespace tillora::bridge::scripts
")

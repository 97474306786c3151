# Writes a C++ source that holds the registry script and the type library as
# byte arrays: cmake -DRGS=... -DTLB=... -DOUT=... -P EmbedResources.cmake
function(bytes_of file var)
  file(READ ${file} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
  string(REGEX REPLACE "((0x..,){16})" "\\1\n    " hex "${hex}")
  set(${var} "${hex}" PARENT_SCOPE)
endfunction()

bytes_of(${RGS} registry)
bytes_of(${TLB} typelib)
file(WRITE ${OUT}.tmp "// Generated from resources/Corvane.rgs and the widl type library.
#include \"EmbeddedResources.h\"

namespace {
const BYTE kRegistryScript[] = {
    ${registry}};
const BYTE kTypeLibrary[] = {
    ${typelib}};
}  // namespace

const NativeResource g_corvaneResources[] = {
    {\"REGISTRY\", 101, kRegistryScript, sizeof kRegistryScript},
    {\"TYPELIB\", 1, kTypeLibrary, sizeof kTypeLibrary},
};
const size_t g_corvaneResourceCount = sizeof g_corvaneResources / sizeof g_corvaneResources[0];
")
file(RENAME ${OUT}.tmp ${OUT})

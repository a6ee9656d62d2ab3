# Warnings are on for every target of ours and kept clean.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
                    -Wunused -Woverloaded-virtual -Wdouble-promotion
                    -Wimplicit-fallthrough)
# GCC 12 reports impossible overlaps in std::u16string concatenation at -O2 (a known
# false positive of -Wrestrict); the warning is off rather than the code contorted.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict)
endif()

# Cross build for 64-bit Windows with MinGW-w64 (posix threads), static runtime. The same
# sources as the i686 product; this build is the one the test suite runs under wine64.
set(ZORN_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)

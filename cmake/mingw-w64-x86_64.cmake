# Cross-building queima for 64-bit Windows with Debian's MinGW-w64
# (g++-mingw-w64-x86-64, the -posix thread variant, which std::thread and the
# C++ library's other threading parts need). The programs are linked
# statically, so they run with the system's DLLs alone; the tests run through
# wine when CMAKE_CROSSCOMPILING_EMULATOR names it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# The tests run under wine (Debian's wine64 installs its loader here).
find_program(QUEIMA_WINE64 wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(QUEIMA_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUEIMA_WINE64})
endif()

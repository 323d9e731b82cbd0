# Settings shared by the Windows cross-builds with Debian's mingw-w64
# (posix thread model); mingw32.cmake and mingw64.cmake set mingw_triplet
# and CMAKE_SYSTEM_PROCESSOR, then include this file. Every program and
# library links the compiler's runtime statically, so each stands alone and
# imports only system libraries.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triplet}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every file is also marked for address space layout randomisation and
# data execution prevention (DYNAMIC_BASE, NX_COMPAT), and a 64-bit one for
# randomisation across the whole 64-bit space (HIGH_ENTROPY_VA). Newer
# binutils set these by default; the flags keep them with older ones.
set(static_runtime "-static -static-libgcc -static-libstdc++")
set(pe_security "-Wl,--dynamicbase -Wl,--nxcompat")
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  string(APPEND pe_security " -Wl,--high-entropy-va")
endif()
set(CMAKE_EXE_LINKER_FLAGS_INIT "${static_runtime} ${pe_security}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${static_runtime} ${pe_security}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${static_runtime} ${pe_security}")

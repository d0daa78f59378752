# Cross-builds the 32-bit Windows DLL and its test programs with the i686
# mingw-w64 toolchain, and runs those programs under Wine:
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

# The win32 thread model: the runtime's threads are Windows' own, so no
# POSIX thread layer (winpthreads) is linked into the DLL, with the thread
# calls it imports and the TLS callback it adds, although the library
# starts no thread. That model has no std::thread or std::mutex: nothing
# here uses them (GoogleTest gets a Notification of its own from the build).
set(NICKSYS_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${NICKSYS_MINGW_TRIPLE}-gcc-win32)
set(CMAKE_CXX_COMPILER ${NICKSYS_MINGW_TRIPLE}-g++-win32)
set(CMAKE_RC_COMPILER ${NICKSYS_MINGW_TRIPLE}-windres)

# Headers and libraries come from the target's sysroot only; build tools run
# on the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${NICKSYS_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# SSE2 arithmetic, as on x86-64, so that every ratio and rating is rounded
# exactly as on Linux (x87's extended precision would round twice); the
# stack is realigned on entry because a host may call with 4-byte alignment.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign")

# libgcc and libstdc++ go into each binary, so the DLL and the
# programs need nothing beside them but the system DLLs of Windows.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# ctest and test discovery run the Windows programs through Wine, quiet and
# with a prefix of its own inside the build tree.
set(CMAKE_CROSSCOMPILING_EMULATOR
    /bin/sh "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh" "${CMAKE_BINARY_DIR}/wineprefix")

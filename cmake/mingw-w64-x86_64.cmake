# Cross-building for 64-bit Windows with Debian's mingw-w64 (the posix thread
# model, which std::thread and std::mutex need). VEMO_WINDOWS_PREFIX is the
# folder that holds the Windows builds of the libraries (libusb-1.0) and the
# headers taken from the build machine (CLI11); build.sh makes it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(mingw_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triplet}-windres)

set(VEMO_WINDOWS_PREFIX "" CACHE PATH "The folder of the Windows libraries (libusb-1.0) and of CLI11's headers")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VEMO_WINDOWS_PREFIX)
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet} ${VEMO_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config reads the Windows libraries' files only, never the build
# machine's.
if(VEMO_WINDOWS_PREFIX)
    set(ENV{PKG_CONFIG_LIBDIR} "${VEMO_WINDOWS_PREFIX}/lib/pkgconfig")
    set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()

# The C and C++ runtimes (libgcc, libstdc++, winpthread) are linked into each
# program, so that a program needs no DLL but libusb-1.0.dll beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Programs built here run under wine: CTest runs the tests through it.
find_program(VEMO_WINE wine)
if(VEMO_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${VEMO_WINE})
endif()

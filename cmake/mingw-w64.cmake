# Cross build for 64-bit Windows with Debian's MinGW-w64 (POSIX threads); tests run under Wine.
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

# Qt for Windows (scripts/setup-qt-windows prints its prefix), with the build machine's Qt
# tools (moc, rcc, uic) of the same version. Qt's packages are found under the re-rooted
# search as Qt's own toolchain file finds them: the prefix is a root, lib/cmake a prefix path.
set(VKP_QT_WINDOWS_PREFIX "$ENV{VKP_QT_WINDOWS_PREFIX}" CACHE PATH "Qt 6 built for Windows")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VKP_QT_WINDOWS_PREFIX)
if(VKP_QT_WINDOWS_PREFIX)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${VKP_QT_WINDOWS_PREFIX})
  list(PREPEND CMAKE_PREFIX_PATH ${VKP_QT_WINDOWS_PREFIX}/lib/cmake)
  set(QT_HOST_PATH /usr CACHE PATH "Qt for the build machine")
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "its CMake packages")
endif()

# Release at -O2 (as MSVC's /O2): quicker to build for the tests under Wine than -O3.
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Flags of the Release build")
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Flags of the Release build")

find_program(VKP_WINE NAMES wine wine64)
if(VKP_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VKP_WINE})
endif()

# Header-only libraries come from the build machine (see cross/HostHeaders.cmake).
set(CLI11_DIR ${CMAKE_CURRENT_LIST_DIR}/cross/CLI11)
set(nlohmann_json_DIR ${CMAKE_CURRENT_LIST_DIR}/cross/nlohmann_json)

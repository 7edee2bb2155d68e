# Cross-building for 64-bit Windows with Debian's MinGW-w64 compilers (the
# posix thread model, which std::thread and Qt need).
#
# Libraries, headers and CMake packages are looked up only in the folder of
# cross-built libraries that scripts/windows-deps makes, never among this
# machine's own; its programs (moc, rcc, uic, ninja) are this machine's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_AR x86_64-w64-mingw32-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB x86_64-w64-mingw32-gcc-ranlib-posix CACHE FILEPATH "")
# No link time in the programs' and DLLs' headers: the same sources give the
# same files.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,--no-insert-timestamp")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-Wl,--no-insert-timestamp")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-Wl,--no-insert-timestamp")

if(NOT ORRIM_WINDOWS_DEPS AND DEFINED ENV{ORRIM_WINDOWS_DEPS})
  set(ORRIM_WINDOWS_DEPS $ENV{ORRIM_WINDOWS_DEPS})
endif()
if(NOT ORRIM_WINDOWS_DEPS)
  execute_process(
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/../scripts/windows-deps --print-root
    OUTPUT_VARIABLE ORRIM_WINDOWS_DEPS OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
  if(NOT EXISTS ${ORRIM_WINDOWS_DEPS}/versions.txt)
    message(FATAL_ERROR "The Windows libraries are not built yet: run scripts/windows-deps "
                        "(once for these versions, about 25 core-minutes), or scripts/package --windows.")
  endif()
endif()
# try_compile projects read this file again without the cache.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ORRIM_WINDOWS_DEPS)

# Everything is installed there under one neutral prefix (see scripts/windows-deps).
set(CMAKE_FIND_ROOT_PATH ${ORRIM_WINDOWS_DEPS})
list(APPEND CMAKE_PREFIX_PATH /orrim-windows)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The Windows Qt is built, and used, with this machine's Qt tools.
set(QT_HOST_PATH /usr)
file(GLOB orrim_host_qt_tools /usr/lib/*/cmake/Qt6CoreTools)
if(NOT orrim_host_qt_tools)
  message(FATAL_ERROR "No Qt 6 tools on this machine: install qt6-base-dev")
endif()
list(GET orrim_host_qt_tools 0 orrim_host_qt_tools)
get_filename_component(QT_HOST_PATH_CMAKE_DIR ${orrim_host_qt_tools} DIRECTORY)

#!/bin/sh
# Compiler and linker launcher of the test programs: runs the posix threads
# flavour of the mingw-w64 driver that CMake names first
# (i686-w64-mingw32-g++-win32 becomes i686-w64-mingw32-g++-posix).
driver=${1%-win32}
shift
exec "${driver%-posix}-posix" "$@"

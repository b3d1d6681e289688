# The mingw-w64 cross compiler for TREELACE_ARCH, which the including
# toolchain file sets. The win32 threads flavour: the static winpthreads of the
# posix flavour makes a binary import functions of Windows Vista. The test
# programs, which need std::thread and std::mutex, switch to the posix flavour
# (tests/windows_tests.cmake).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${TREELACE_ARCH})
set(TREELACE_TRIPLE ${TREELACE_ARCH}-w64-mingw32)
set(CMAKE_C_COMPILER ${TREELACE_TRIPLE}-gcc-win32)
set(CMAKE_CXX_COMPILER ${TREELACE_TRIPLE}-g++-win32)
set(CMAKE_RC_COMPILER ${TREELACE_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${TREELACE_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Native build: unit tests of the pure logic, and the two Windows builds, whose
# Wine tests this tree's ctest runs as well.
include(ExternalProject)
find_package(GTest REQUIRED)

option(TREELACE_SANITIZE "Build the native unit tests with ASan and UBSan" OFF)

file(GLOB native_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/native/test_*.cpp)
add_executable(native_tests ${native_tests})
target_link_libraries(native_tests PRIVATE treelace_pure GTest::gtest_main)
target_include_directories(native_tests PRIVATE ${CMAKE_SOURCE_DIR})
if(TREELACE_SANITIZE)
    foreach(t native_tests treelace_pure)
        target_compile_options(${t} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer)
        target_link_options(${t} PRIVATE -fsanitize=address,undefined)
    endforeach()
endif()
include(GoogleTest)
gtest_discover_tests(native_tests TEST_PREFIX native.)

option(TREELACE_CROSS "Also build and test the Windows binaries" ON)
if(TREELACE_CROSS)
    foreach(arch i686 x86_64)
        ExternalProject_Add(windows-${arch}
            SOURCE_DIR ${CMAKE_SOURCE_DIR}
            BINARY_DIR ${CMAKE_BINARY_DIR}/${arch}
            CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/toolchain-${arch}.cmake
                       -DCMAKE_BUILD_TYPE=RelWithDebInfo
                       -DTREELACE_ARCH=${arch}
            BUILD_ALWAYS ON
            INSTALL_COMMAND ""
            USES_TERMINAL_BUILD ON)
        # the Windows tree's tests run from this tree's ctest
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
            ${CMAKE_BINARY_DIR}/${arch}/CTestTestfile.cmake)
    endforeach()
endif()

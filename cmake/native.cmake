# Native build: unit tests of the pure logic, and the two Windows builds, whose
# Wine tests this tree's ctest runs as well.
include(ExternalProject)
find_package(GTest REQUIRED)

file(GLOB native_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/native/test_*.cpp)
add_executable(native_tests ${native_tests})
target_link_libraries(native_tests PRIVATE treelace_pure GTest::gtest_main)
include(GoogleTest)
gtest_discover_tests(native_tests TEST_PREFIX native.)

# The same tests once more with the logic built under AddressSanitizer and
# UndefinedBehaviorSanitizer; any report fails the test.
get_target_property(pure_sources treelace_pure SOURCES)
set(sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
add_executable(native_tests_sanitized ${native_tests} ${pure_sources})
target_include_directories(native_tests_sanitized PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(native_tests_sanitized PRIVATE GTest::gtest_main)
target_compile_options(native_tests_sanitized PRIVATE ${sanitize_flags})
target_link_options(native_tests_sanitized PRIVATE ${sanitize_flags})
add_test(NAME native.sanitized COMMAND native_tests_sanitized)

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
include(${CMAKE_SOURCE_DIR}/tests/fuzz/fuzz_targets.cmake)

add_subdirectory(installer)

# the product's folders depend downwards only
add_test(NAME native.layers COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-layers.sh ${CMAKE_SOURCE_DIR})

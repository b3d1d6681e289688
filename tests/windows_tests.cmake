# Tests that run the Windows binaries under Wine, in this build tree's prefix.

# GoogleTest and the tests need the posix threads flavour of the compilers;
# every target made from here on is compiled and linked with it.
foreach(lang C CXX)
    set(CMAKE_${lang}_COMPILER_LAUNCHER ${CMAKE_SOURCE_DIR}/cmake/posix-threads.sh)
    set(CMAKE_${lang}_LINKER_LAUNCHER ${CMAKE_SOURCE_DIR}/cmake/posix-threads.sh)
endforeach()
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

if(TREELACE_ARCH STREQUAL "i686")
    set(wine_arch win32)
else()
    set(wine_arch win64)
endif()
set(wine_prefix ${CMAKE_BINARY_DIR}/wineprefix)
set(wine_run ${CMAKE_SOURCE_DIR}/scripts/wine-run.sh ${wine_prefix} ${wine_arch})

# Support code: fixtures, waiting, screenshots, and the context menu host.
file(GLOB support_sources CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/tests/support/*.cpp ${CMAKE_SOURCE_DIR}/tests/host/*.cpp)
list(FILTER support_sources EXCLUDE REGEX "(host_main|crash_exit)\\.cpp$")
add_library(test_support STATIC ${support_sources})
target_link_libraries(test_support PUBLIC gtest treelace_core psapi)
target_include_directories(test_support PUBLIC ${CMAKE_SOURCE_DIR})

# The host program for the demo and for tests that run a second process.
add_executable(TLHost WIN32 ${CMAKE_SOURCE_DIR}/tests/host/host_main.cpp)
target_link_libraries(TLHost PRIVATE test_support)
target_link_options(TLHost PRIVATE ${treelace_static_link})

# Each tests/wine/test_NAME.cpp is one program and one test. The programs also
# carry the library's resources, for tests of internal operations that link
# the library's code directly. A test takes a free lane of its architecture
# (scripts/lanes.sh): a prefix (registry, folders, the persistent wineserver)
# and a display that no other test uses while it runs.
# The longest start first (seconds on a fresh prefix), so that they do not
# start last on a fresh tree, before ctest has timed them.
set(wine_cost_cascade_population 140)
set(wine_cost_item_context_menu 130)
set(wine_cost_open_item 45)
set(wine_cost_robustness_depth 45)
set(wine_cost_snugbar_handover 35)
set(wine_test_environment "TREELACE_DLL=$<TARGET_FILE:Treelace>;TREELACE_UNINST=$<TARGET_FILE:TLUninst>;TREELACE_HOST=$<TARGET_FILE:TLHost>;TREELACE_BUILD=${CMAKE_BINARY_DIR};TREELACE_SOURCE=${CMAKE_SOURCE_DIR};TREELACE_ARCH=${TREELACE_ARCH}")
file(GLOB wine_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/wine/test_*.cpp)
foreach(source ${wine_tests})
    get_filename_component(name ${source} NAME_WE)
    string(REGEX REPLACE "^test_" "" name ${name})
    add_executable(wine_${name} ${source} ${CMAKE_SOURCE_DIR}/tests/support/crash_exit.cpp
        ${CMAKE_SOURCE_DIR}/server/Treelace.rc)
    target_link_libraries(wine_${name} PRIVATE test_support gtest_main)
    target_link_options(wine_${name} PRIVATE ${treelace_static_link})
    add_dependencies(wine_${name} Treelace TLUninst TLHost)
    add_test(NAME ${TREELACE_ARCH}.wine.${name} COMMAND ${wine_run} $<TARGET_FILE:wine_${name}>)
    set_tests_properties(${TREELACE_ARCH}.wine.${name} PROPERTIES
        TIMEOUT 600
        ENVIRONMENT "${wine_test_environment}")
    if(DEFINED wine_cost_${name})
        set_tests_properties(${TREELACE_ARCH}.wine.${name} PROPERTIES COST ${wine_cost_${name}})
    endif()
endforeach()

# What is drawn and laid out is tested once more at higher system DPIs. The
# DPI is set when a prefix is made, so each DPI has a prefix of its own, one
# for all lanes, which its tests take in turn; the lanes' prefixes stay at 96.
foreach(dpi 120 144 192)
    foreach(name high_dpi control_help)
        set(test ${TREELACE_ARCH}.wine.${name}.dpi${dpi})
        add_test(NAME ${test}
            COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-run.sh ${wine_prefix}-dpi${dpi} ${wine_arch} $<TARGET_FILE:wine_${name}>)
        set_tests_properties(${test} PROPERTIES
            RESOURCE_LOCK wine_${TREELACE_ARCH}_dpi${dpi}
            TIMEOUT 600
            ENVIRONMENT "${wine_test_environment};TREELACE_DPI=${dpi}")
    endforeach()
endforeach()

add_test(NAME ${TREELACE_ARCH}.imports
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-binaries.sh ${CMAKE_OBJDUMP}
            ${CMAKE_SOURCE_DIR}/tests/imports/${TREELACE_ARCH} $<TARGET_FILE:Treelace> $<TARGET_FILE:TLUninst>)
include(${CMAKE_SOURCE_DIR}/tests/soak/soak.cmake)

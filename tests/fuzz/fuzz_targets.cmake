# Each tests/fuzz/fuzz_NAME.cpp is a libFuzzer target (scripts/fuzz.sh runs the
# engine with clang); here its saved corpus tests/fuzz/corpus/NAME is replayed.
file(GLOB fuzz_targets CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fuzz/fuzz_*.cpp)
foreach(source ${fuzz_targets})
    get_filename_component(name ${source} NAME_WE)
    string(REGEX REPLACE "^fuzz_" "" name ${name})
    add_executable(fuzz_replay_${name} ${source} ${CMAKE_SOURCE_DIR}/tests/fuzz/replay_main.cpp ${pure_sources})
    target_include_directories(fuzz_replay_${name} PRIVATE ${CMAKE_SOURCE_DIR})
    target_compile_options(fuzz_replay_${name} PRIVATE ${sanitize_flags})
    target_link_options(fuzz_replay_${name} PRIVATE ${sanitize_flags})
    add_test(NAME native.fuzz_replay.${name}
        COMMAND fuzz_replay_${name} ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus/${name})
endforeach()

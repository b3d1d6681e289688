# The long robustness runs: a Windows program run by scripts/soak.sh, not a test.
add_executable(soak_robustness ${CMAKE_SOURCE_DIR}/tests/soak/soak_robustness.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/crash_exit.cpp ${CMAKE_SOURCE_DIR}/server/Treelace.rc)
target_link_libraries(soak_robustness PRIVATE test_support gtest_main)
target_link_options(soak_robustness PRIVATE ${treelace_static_link})
add_dependencies(soak_robustness Treelace TLHost)

# The cascade benchmark: a Windows program run by scripts/bench.sh, not a test.
add_executable(bench_cascade
    ${CMAKE_SOURCE_DIR}/tests/bench/bench_cascade.cpp
    ${CMAKE_SOURCE_DIR}/tests/bench/bench_fixtures.cpp
    ${CMAKE_SOURCE_DIR}/tests/bench/cascade_probe.cpp
    ${CMAKE_SOURCE_DIR}/tests/bench/cascade_runs.cpp
    ${CMAKE_SOURCE_DIR}/tests/bench/direct_examination.cpp
    ${CMAKE_SOURCE_DIR}/tests/bench/direct_listing.cpp
    ${CMAKE_SOURCE_DIR}/tests/bench/thread_listings.cpp
    ${CMAKE_SOURCE_DIR}/tests/bench/worker_splits.cpp
    ${CMAKE_SOURCE_DIR}/server/Treelace.rc)
target_link_libraries(bench_cascade PRIVATE test_support psapi)
target_link_options(bench_cascade PRIVATE ${treelace_static_link})
add_dependencies(bench_cascade Treelace TLHost)

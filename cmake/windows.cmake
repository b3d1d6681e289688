# Windows build: the two deliverables and the tests that run them under Wine.
add_library(Treelace SHARED server/dll_main.cpp server/Treelace.def server/Treelace.rc)
set_target_properties(Treelace PROPERTIES PREFIX "" OUTPUT_NAME Treelace)
target_link_libraries(Treelace PRIVATE treelace_core)
target_link_options(Treelace PRIVATE ${treelace_static_link} -Wl,--enable-stdcall-fixup -Wl,--kill-at)

add_subdirectory(uninstaller)
include(tests/windows_tests.cmake)
include(tests/bench/bench.cmake)

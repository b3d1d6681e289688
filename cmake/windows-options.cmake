# Compiler settings of the Windows build (mingw-w64).
if(NOT TREELACE_ARCH)
    set(TREELACE_ARCH ${CMAKE_SYSTEM_PROCESSOR})
endif()
add_compile_definitions(WINVER=0x0501 _WIN32_WINNT=0x0501 NOMINMAX)
add_compile_options(-Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
# static runtime: the binaries import system DLLs only
set(treelace_static_link -static -static-libgcc -static-libstdc++)

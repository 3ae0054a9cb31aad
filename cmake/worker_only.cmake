# The build of the scanner worker alone, for 32-bit Windows (the mingw-worker
# preset): the worker, its fake, and its tests that build on every platform.
# None of the app's options (they are Clang's) and none of its libraries.
enable_language(C RC)
add_compile_options(-Wall -Wextra -Wpedantic)
# Programs that need no runtime DLL beside them (GCC's, the C++ library, the
# thread library), stripped in the release build.
add_link_options(-static -static-libgcc -static-libstdc++ $<$<CONFIG:Release>:-s>)
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1
                                  ${CCACHE_PROGRAM})
endif()

# The JSON library's headers, from a folder that holds nothing else: the
# machine's include folder is Linux's and must not reach the cross compiler.
find_path(QIV_NLOHMANN_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT QIV_NLOHMANN_INCLUDE)
  message(FATAL_ERROR "nlohmann/json.hpp not found (nlohmann-json3-dev)")
endif()
set(qiv_json_only ${PROJECT_BINARY_DIR}/json_headers)
file(COPY ${QIV_NLOHMANN_INCLUDE}/nlohmann DESTINATION ${qiv_json_only})
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${qiv_json_only}
                      INTERFACE_COMPILE_DEFINITIONS JSON_USE_IMPLICIT_CONVERSIONS=0)  # as cmake/dependencies.cmake

add_subdirectory(twain_worker)

if(QIV_BUILD_TESTS)
  # GoogleTest built from Debian's sources (googletest) with the same compiler;
  # its project names its targets GTest::gtest and GTest::gtest_main.
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  enable_testing()
  add_subdirectory(tests/twain_worker)
endif()

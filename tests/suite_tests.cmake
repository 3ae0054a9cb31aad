# Run by the build after a test program links (cmake -P): lists the
# program's GoogleTest tests and writes one CTest test per test suite, which
# runs the suite's tests in one process (--gtest_filter=Suite.*). A program
# start costs more than most tests (the dynamic linker, then what the first
# test warms: fonts, styles, the theme): one start per suite instead of one
# per test. A failing suite's output names its failing tests; one test alone
# runs as `<program> --gtest_filter=Suite.Test`.
#   -D PROGRAM=<test program> -D WORKING_DIR=<folder> -D TIMEOUT=<seconds> -D OUT=<file written>
execute_process(
  COMMAND "${PROGRAM}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKING_DIR}"
  OUTPUT_VARIABLE listing
  RESULT_VARIABLE status
  TIMEOUT 120)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} did not list its tests (${status}):\n${listing}")
endif()
# A suite's line is its name and a dot ("Suite.", "Prefix/Suite.", "Suite/0.",
# maybe followed by "  # TypeParam = ..."); its tests' lines are indented.
string(REPLACE "\n" ";" lines "${listing}")
set(script "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    string(APPEND script
      "add_test([=[${suite}]=] \"${PROGRAM}\" [=[--gtest_filter=${suite}.*]=])\n"
      "set_tests_properties([=[${suite}]=] PROPERTIES WORKING_DIRECTORY \"${WORKING_DIR}\""
      " ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT ${TIMEOUT})\n")
  endif()
endforeach()
file(WRITE "${OUT}" "${script}")

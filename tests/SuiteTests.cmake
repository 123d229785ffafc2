# Read by CTest before it runs: one test per GoogleTest suite of TEST_BINARY, so that a
# suite costs one process (and one sanitizer start-up) however many cases it holds.
# Expects TEST_BINARY and TEST_WORKDIR.
execute_process(COMMAND "${TEST_BINARY}" --gtest_list_tests
                OUTPUT_VARIABLE listing RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  # Listing failed: one test that fails and says why, rather than no tests at all.
  add_test(qvengine_tests.listing "${CMAKE_COMMAND}" -E echo "cannot list the tests of ${TEST_BINARY}: ${errors}")
  set_tests_properties(qvengine_tests.listing PROPERTIES WILL_FAIL TRUE)
  return()
endif()
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # Suites stand at the start of a line and end with a dot; a typed suite adds "  # TypeParam = ...".
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    add_test("${suite}" "${TEST_BINARY}" "--gtest_filter=${suite}.*")
    set_tests_properties("${suite}" PROPERTIES WORKING_DIRECTORY "${TEST_WORKDIR}")
  endif()
endforeach()

# sigvale_test(NAME SOURCES... LIBS ...): one GoogleTest binary registered with CTest.
# Every test gets a fresh profile root through SIGVALE_HOME (set by the test fixture).
function(sigvale_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} sigvale_test_support GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    SIGVALE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  # Route tests load the built editions of the core library.
  add_dependencies(${name} lumsigvalecore lumsigvalecore_token)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
endfunction()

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

# Every executable and shared library of the tree carries the project's file version as an ELF note.
function(sigvale_embed_file_versions dir note)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE" OR type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
      target_sources(${t} PRIVATE ${note})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    sigvale_embed_file_versions(${sub} ${note})
  endforeach()
endfunction()

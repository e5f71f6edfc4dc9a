include(GoogleTest)

# Where the test mail servers keep their state while ctest runs.
set(VELMORANT_MAIL_SERVERS_DIR ${CMAKE_BINARY_DIR}/mail-servers)
find_package(GTest REQUIRED)
# The first word of the line tests/support/TestMain.cpp writes for each skipped case when none
# failed: the programs run as one ctest test are reported skipped by it.
set(VELMORANT_TEST_SKIP_MARK "VELMORANT-SKIPPED")

# velmorant_add_gtest(<name> SOURCES <files...> LIBS <targets...> [GUI] [MAILSERVERS]
#                     [LABELS <label>])
# Builds one GoogleTest executable and registers its cases with ctest; a skipped case shows as
# skipped (gtest_discover_tests looks for gtest's "[  SKIPPED ]"). GUI tests run on
# Qt's offscreen platform. MAILSERVERS tests need the test mail servers: ctest starts them first
# (the MailServers fixture of tests/CMakeLists.txt) and tells the test their folder in
# VELMORANT_MAIL_SERVERS (tests/support/MailServers.h reads it).
function(velmorant_add_gtest name)
  cmake_parse_arguments(ARG "GUI;MAILSERVERS" "" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} velmorant_test_main)
  # Sanitizer settings ride with every test, so plain `ctest` in any build folder behaves as the
  # test script does; a test's own ENVIRONMENT comes later and wins.
  set(env "VELMORANT_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
      "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp"
      "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
      ${ARG_ENVIRONMENT})
  if(ARG_GUI)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  set(fixture "")
  if(ARG_MAILSERVERS)
    list(APPEND env "VELMORANT_MAIL_SERVERS=${VELMORANT_MAIL_SERVERS_DIR}")
    set(fixture FIXTURES_REQUIRED MailServers)
  endif()
  list(GET env 0 first_env)
  # A list in ENVIRONMENT does not survive gtest_discover_tests (only its first variable is set),
  # so every test and the discovery run through `cmake -E env` with all of them.
  set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env ${env})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    # The properties reach the tests as one flat list of name and value pairs: a list value
    # would shift the pairs after it, so ENVIRONMENT carries one variable (the executor carries
    # them all), LABELS one label, and an empty LABELS (dropped on the way) comes last.
    PROPERTIES ${fixture} ENVIRONMENT "${first_env}" LABELS "${ARG_LABELS}")
endfunction()

# zq_add_qtest(name SOURCES ... LIBS ...): a Qt Test executable registered with
# CTest. Widgets run on the offscreen platform; nothing needs a display.
#
# No test is bounded by the time it takes, which only tells a machine's speed:
# each runs under tests/hangwatch, which ends it as hung once it has printed
# nothing for ZQ_TEST_SILENCE seconds (Qt Test prints a line for each test
# function, and a long wait that sees progress says so now and then:
# tests/platform/progresswait.h, whose waits end on a stall of their own). The
# CTest time-out is only the net under the watch itself.
set(ZQ_TEST_SILENCE 300 CACHE STRING "Seconds without output after which a test is ended as hung")
function(zq_add_qtest name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(T_TIMEOUT)
    message(WARNING "zq_add_qtest(${name} TIMEOUT ${T_TIMEOUT}): ignored; a test ends as hung on silence, "
      "not on its time (cmake/ZqTest.cmake)")
  endif()
  # zq_test_ownfolder (tests/CMakeLists.txt): the error log in a folder of its own.
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test zq_test_ownfolder ${T_LIBS})
  # A test program's own code carries line tables only: a failure's stack
  # still names function, file and line, and the suite builds a quarter
  # faster. The programs and libraries under test keep the build type's
  # full debug information.
  target_compile_options(${name} PRIVATE -g1)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests-bin)
  add_test(NAME ${name} COMMAND ${CMAKE_SOURCE_DIR}/tests/hangwatch ${ZQ_TEST_SILENCE} $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES TIMEOUT 1800
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ZQ_BIN_DIR=${ZQ_BIN_DIR};ZQ_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()

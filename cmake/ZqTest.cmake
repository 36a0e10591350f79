# zq_add_qtest(name SOURCES ... LIBS ...): a Qt Test executable registered with
# CTest. Widgets run on the offscreen platform; nothing needs a display.
function(zq_add_qtest name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests-bin)
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  if(ZQ_SANITIZE)
    # Sanitized programs run a few times slower.
    math(EXPR T_TIMEOUT "${T_TIMEOUT} * 3")
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ZQ_BIN_DIR=${ZQ_BIN_DIR};ZQ_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()

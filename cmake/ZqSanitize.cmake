# ZQ_SANITIZE: AddressSanitizer and UndefinedBehaviorSanitizer for the
# sanitized test run (scripts/test-sanitized). Undefined behaviour stops the
# program like a memory fault, so no test passes over it. GCC leaves
# float-cast-overflow out of "undefined"; an out-of-range conversion is as
# undefined as a signed overflow. (float-divide-by-zero, also left out, stays
# out: on IEEE doubles it is defined, an infinity or a NaN.)
set(ZQ_SANITIZE_CHECKS address,undefined,float-cast-overflow)
add_compile_options(-fsanitize=${ZQ_SANITIZE_CHECKS}
  -fno-sanitize-recover=undefined,float-cast-overflow -fno-omit-frame-pointer)
add_link_options(-fsanitize=${ZQ_SANITIZE_CHECKS})
# This build is run to find faults, not stepped through in a debugger: -O1,
# the level the sanitizers are made for, and line tables only (-g1), so a
# report still names each frame's function, file and line. It compiles in
# about two thirds of the time -O2 -g takes. (These come after the build
# type's flags and so win over them.)
add_compile_options(-O1 -g1)

# Programs that meet no leak of a library we do not build, and so keep
# LeakSanitizer's fast unwinder: the services and the simulators, which the
# tests start as processes of their own and which do the heavy database work,
# and the test programs without a window (no fonts, hence no fontconfig; no
# ODBC). Every other program unwinds each allocation in full
# (tests/sanitizer/fullunwind.c), so that tests/sanitizer/lsan.supp's frames
# are seen. A program of this list that met such a leak would report it, and
# the run would fail: a wrong entry costs a red run, never a hidden leak.
set(ZQ_FAST_UNWIND_PROGRAMS
  LogpumpMF1 Logpump1 UserpumpMF1 Userpump1 gatesim zq_fake_srvpump
  services_test_common services_test_logservice services_test_userservice
  services_test_e2e_logpump services_test_e2e_userpump services_test_e2e_kill services_test_e2e_faults
  test_encodingevidence)

# zq_route_sanitizer_reports(): every program built below this folder gets
# tests/sanitizer/ubsanreportpath.c, so that UBSan's reports land in its
# log_path like ASan's, and, unless it is one of ZQ_FAST_UNWIND_PROGRAMS,
# tests/sanitizer/fullunwind.c. Called once all targets exist.
function(zq_route_sanitizer_reports)
  add_library(zq_ubsanreportpath OBJECT ${CMAKE_SOURCE_DIR}/tests/sanitizer/ubsanreportpath.c)
  add_library(zq_fullunwind OBJECT ${CMAKE_SOURCE_DIR}/tests/sanitizer/fullunwind.c)
  set(dirs ${CMAKE_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "EXECUTABLE")
        target_link_libraries(${target} PRIVATE zq_ubsanreportpath)
        if(NOT target IN_LIST ZQ_FAST_UNWIND_PROGRAMS)
          target_link_libraries(${target} PRIVATE zq_fullunwind)
        endif()
      endif()
    endforeach()
  endwhile()
endfunction()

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

# zq_route_sanitizer_reports(): every program built below this folder gets
# tests/sanitizer/ubsanreportpath.c, so that UBSan's reports land in its
# log_path like ASan's. Called once all targets exist.
function(zq_route_sanitizer_reports)
  add_library(zq_ubsanreportpath OBJECT ${CMAKE_SOURCE_DIR}/tests/sanitizer/ubsanreportpath.c)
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
      endif()
    endforeach()
  endwhile()
endfunction()

# Shared helpers of the Varnik build.

# varnik_library(<name> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# One library per src/ folder; its public headers are included as "<folder>/<file>.hpp".
function(varnik_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
endfunction()

# varnik_test(<name> LABEL <area> SOURCES ... LIBS ... [TIMEOUT seconds])
# One GoogleTest executable, registered with CTest under its area label.
function(varnik_test name)
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_LABEL)
    message(FATAL_ERROR "varnik_test(${name}) needs a LABEL")
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT})
endfunction()

# varnik_quiet_coroutine_frame(<warning> <source> ...)
# g++ 12 takes the freeing of some Asio coroutine frames for a mismatched or non-heap delete
# (-Wmismatched-new-delete, -Wfree-nonheap-object) where the frame's own operator new and delete
# are paired: a known false positive of that compiler. The warning is silenced for the sources
# named only (call it in the folder that builds them), so it still speaks everywhere else.
function(varnik_quiet_coroutine_frame warning)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS -Wno-${warning})
  endif()
endfunction()

# varnik_load_at_start(<interface target> <library file>...)
# Links each library so that it is loaded before main even though no code calls it directly (the
# program opens it itself, with dlopen, on first use). Each library is one link item with its own
# --no-as-needed/--as-needed pair: CMake drops repeated flag items from a link line, so separate
# "-Wl,--no-as-needed" items for two libraries would leave the second one out.
function(varnik_load_at_start target)
  foreach(library IN LISTS ARGN)
    target_link_libraries(${target} INTERFACE "-Wl,--no-as-needed,${library},--as-needed")
  endforeach()
endfunction()

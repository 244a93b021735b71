# Shared helpers of the Varnik build.

# varnik_library(<name> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# One library per src/ folder; its public headers are included as "<folder>/<file>.hpp".
function(varnik_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  # the runtime builds the header; the libraries below it (log) have no Boost to precompile
  if(TARGET varnik_runtime AND NOT name STREQUAL "varnik_runtime")
    varnik_share_pch(${name})
  endif()
endfunction()

# varnik_share_pch(<target>...)
# Each target built on the runtime includes Boost.Asio's and nlohmann/json's headers first, from
# the one precompiled header of varnik_runtime: a header of its own per target would cost every
# target a compile of those headers (some 150 MB each under the sanitizers). One file serves them
# all because they share the compiler flags and the macros those headers read (hence -pthread
# on the runtime and everything above it); a target that differs fails to build with
# -Winvalid-pch as an error, naming the difference.
function(varnik_share_pch)
  foreach(target IN LISTS ARGN)
    target_precompile_headers(${target} REUSE_FROM varnik_runtime)
  endforeach()
endfunction()
# The test programs have one of their own, with GoogleTest's header too (tests/CMakeLists.txt).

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
  target_precompile_headers(${name} REUSE_FROM varnik_test_pch)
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

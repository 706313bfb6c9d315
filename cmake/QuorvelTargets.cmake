# Warnings and sanitizers for the project's own targets (generated code is
# compiled without -Wpedantic, see protocol/).
option(QUORVEL_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(QUORVEL_WERROR "Treat warnings in the project's own code as errors" OFF)
option(QUORVEL_FUZZ "Build the libFuzzer targets (clang only; tests/fuzz)" OFF)

if(QUORVEL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Sanitized tests run several times slower; their time limits grow with them.
function(quorvel_timeout seconds out)
  if(QUORVEL_SANITIZE)
    math(EXPR seconds "${seconds} * 3")
  endif()
  set(${out} ${seconds} PARENT_SCOPE)
endfunction()

function(quorvel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(QUORVEL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# A Qt Test executable registered with CTest, labelled unit, component, widget,
# integration or e2e.
function(quorvel_test name)
  cmake_parse_arguments(T "" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  quorvel_warnings(${name})
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  quorvel_timeout(${T_TIMEOUT} T_TIMEOUT)
  set(env "QT_QPA_PLATFORM=offscreen;QUORVEL_BUILD_DIR=${CMAKE_BINARY_DIR}")
  quorvel_leak_env(leaks)
  list(APPEND env ${leaks})
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABEL}" TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}")
  # A connection Qt refuses is a fault even when every check passed, also the ones made
  # as the process ends, after the last check.
  set_tests_properties(${name} PROPERTIES FAIL_REGULAR_EXPRESSION "QObject::connect\\([^\n]*invalid nullptr parameter")
endfunction()

# Every test ends with nothing in flight, so in the sanitizer build whatever is left
# allocated when it (or a process it starts) exits is a leak.
function(quorvel_leak_env out)
  if(QUORVEL_SANITIZE)
    set(${out} "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# What a coroutine awaits is a named local (see docs/screens.md, "The await rule"): GCC 12
# may destroy a temporary in the operand of co_await twice. Allowed:
#
#   co_await std::move(name)     co_await std::move(*name)     co_await name
#   for (auto it = co_await stream.begin(); it != stream.end(); co_await ++it)
#
# the last being QCoro's generator loop, awaited in place in the loop's head.
#
# Run as a test: cmake -DSOURCE_DIR=<repository> -P CheckAwaits.cmake
# Each other co_await is printed as file:line, and the run fails.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "Give the repository as -DSOURCE_DIR=...")
endif()

set(folders api app bench devserver host kit protocol state tests tools ui update util)
set(name "[A-Za-z_][A-Za-z0-9_]*")

set(violations 0)
foreach(folder ${folders})
  file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}"
       "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp" "${SOURCE_DIR}/${folder}/*.mm")
  foreach(source ${sources})
    file(READ "${SOURCE_DIR}/${source}" text)
    string(FIND "${text}" "co_await" any)
    if(any EQUAL -1)
      continue()
    endif()
    # One list entry a line: the code's own semicolons and brackets are masked first.
    string(REPLACE ";" "@S@" text "${text}")
    string(REPLACE "[" "@L@" text "${text}")
    string(REPLACE "]" "@R@" text "${text}")
    string(REPLACE "\n" ";" lines "${text}")
    set(number 0)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      string(FIND "${line}" "co_await" at)
      if(at EQUAL -1 OR line MATCHES "^[ \t]*//")
        continue()
      endif()
      # The code before a trailing comment.
      string(FIND "${line}" "//" comment)
      if(NOT comment EQUAL -1)
        string(SUBSTRING "${line}" 0 ${comment} line)
      endif()
      if(line MATCHES "^[ \t]*for \\(auto ${name} = co_await ${name}(\\.|->)begin\\(\\)@S@.*@S@ co_await \\+\\+${name}\\)")
        continue()
      endif()
      set(rest "${line}")
      while(TRUE)
        string(FIND "${rest}" "co_await " at)
        if(at EQUAL -1)
          break()
        endif()
        math(EXPR after "${at} + 9")
        string(SUBSTRING "${rest}" ${after} -1 rest)
        if(NOT rest MATCHES "^(std::move\\(\\*?${name}\\)|${name}([ ),]|@S@|$))")
          string(REPLACE "@S@" ";" shown "${line}")
          string(REPLACE "@L@" "[" shown "${shown}")
          string(REPLACE "@R@" "]" shown "${shown}")
          string(STRIP "${shown}" shown)
          message("${source}:${number}: awaits a temporary: ${shown}")
          math(EXPR violations "${violations} + 1")
          break()
        endif()
      endwhile()
    endforeach()
  endforeach()
endforeach()

if(violations GREATER 0)
  message(FATAL_ERROR "${violations} co_await of a temporary; name the awaited task in a local first")
endif()

# Includes point down the layers, as the libraries link: a header or source may include
# files of its own layer and of the layers below it, never of one above.
#
#   protocol <- api <- state <- ui <- app <- host
#   util on protocol (its labels name protocol values), kit on util below ui,
#   update on api beside state and ui
#
# Run as a test: cmake -DSOURCE_DIR=<repository> -P CheckIncludes.cmake
# Each include that points up is printed as file:line, and the run fails.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "Give the repository as -DSOURCE_DIR=...")
endif()

# What each layer may include besides itself. "veltrin" is the protocol's generated
# code, "quorvel" the build's generated settings header, which belongs to util.
set(below_protocol "")
set(below_util "protocol;veltrin;quorvel")
set(below_kit "util;quorvel")
set(below_api "protocol;veltrin;util;quorvel")
set(below_state "api;protocol;veltrin;util;quorvel")
set(below_update "api;protocol;veltrin;util;quorvel")
set(below_ui "state;api;protocol;veltrin;kit;util;quorvel")
set(below_app "ui;update;state;api;protocol;veltrin;kit;util;quorvel")
set(below_host "app;ui;update;state;api;protocol;veltrin;kit;util;quorvel")
set(layers protocol util kit api state update ui app host)
set(known ${layers} veltrin quorvel)

# The kit gallery's page of shared screen parts shows ui/common next to the kit; it is
# a development tool outside the bundle (see kit/gallery/CMakeLists.txt).
set(exception_files "kit/gallery/ScreenPartsPage.h;kit/gallery/ScreenPartsPage.cpp")
set(exception_prefix "ui/common/")

set(violations 0)
foreach(layer ${layers})
  file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}"
       "${SOURCE_DIR}/${layer}/*.h" "${SOURCE_DIR}/${layer}/*.hpp"
       "${SOURCE_DIR}/${layer}/*.cpp" "${SOURCE_DIR}/${layer}/*.mm")
  set(allowed ${layer} ${below_${layer}})
  foreach(source ${sources})
    file(STRINGS "${SOURCE_DIR}/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*[\"<](([a-z_]+)/[^\">]*)[\">]")
        continue()
      endif()
      set(path "${CMAKE_MATCH_1}")
      set(target "${CMAKE_MATCH_2}")
      if(NOT target IN_LIST known OR target IN_LIST allowed)
        continue()
      endif()
      string(FIND "${path}" "${exception_prefix}" at)
      if(source IN_LIST exception_files AND at EQUAL 0)
        continue()
      endif()
      # The line number: the lines before the include's first appearance, plus one.
      file(READ "${SOURCE_DIR}/${source}" text)
      string(FIND "${text}" "${line}" offset)
      string(SUBSTRING "${text}" 0 ${offset} before)
      string(REGEX MATCHALL "\n" breaks "${before}")
      list(LENGTH breaks number)
      math(EXPR number "${number} + 1")
      message("${source}:${number}: ${layer} may not include \"${path}\": ${target} is not below ${layer}")
      math(EXPR violations "${violations} + 1")
    endforeach()
  endforeach()
endforeach()

if(violations GREATER 0)
  message(FATAL_ERROR "${violations} include(s) point up the layers")
endif()
message(STATUS "Includes point down the layers.")

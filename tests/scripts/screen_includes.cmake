# SPDX-License-Identifier: GPL-3.0-or-later
# The screens stand on the runtime's public face alone: no file under the screens' folders
# includes SDL, cairo, pango or librsvg, nor a header of src/platform/internal, the platform's
# side of the runtime; and no public header brings one in behind their back.
# Run as: cmake -DSOURCE=<repository root> -P screen_includes.cmake
cmake_minimum_required(VERSION 3.25)
set(faults "")
function(check_includes files why)
  foreach(file IN LISTS files)
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*" "\\1" header "${line}")
      if(header MATCHES "^(SDL|cairo|pango|librsvg|glib)" OR header MATCHES "/(SDL|cairo|pango|rsvg)")
        list(APPEND faults "${file}: includes <${header}>: ${why}")
      elseif(header MATCHES "^platform/internal/" OR header MATCHES "^internal/")
        list(APPEND faults "${file}: includes \"${header}\", which is the platform's side of the runtime")
      endif()
    endforeach()
  endforeach()
  set(faults "${faults}" PARENT_SCOPE)
endfunction()

foreach(folder shell widgets lessons activities writing)
  file(GLOB_RECURSE files "${SOURCE}/src/${folder}/*.h" "${SOURCE}/src/${folder}/*.cpp")
  check_includes("${files}" "screens draw and listen through the runtime only")
endforeach()
file(GLOB public_headers "${SOURCE}/src/platform/*.h")
check_includes("${public_headers}" "the public face of the runtime hides the libraries under it")

if(faults)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "${text}")
endif()

# The screens stand on the runtime's public face alone: no file under the screens' folders
# includes SDL, cairo, pango or librsvg, nor a runtime header meant for the platform side.
# Run as: cmake -DSOURCE=<repository root> -P screen_includes.cmake
cmake_minimum_required(VERSION 3.25)
set(public_face
  clip.h drawing.h easing.h events.h geometry.h graphic.h image_save_panel.h logic.h
  module_loader.h raster_image.h runtime.h sound.h sound_data.h symbol.h tweens.h)
set(faults "")
foreach(folder shell widgets lessons activities writing)
  file(GLOB_RECURSE files "${SOURCE}/src/${folder}/*.h" "${SOURCE}/src/${folder}/*.cpp")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*" "\\1" header "${line}")
      if(header MATCHES "^(SDL|cairo|pango|librsvg|glib)" OR header MATCHES "/(SDL|cairo|pango|rsvg)")
        list(APPEND faults "${file}: includes <${header}>: screens draw and listen through the runtime only")
      elseif(header MATCHES "^platform/(.*)$")
        set(name "${CMAKE_MATCH_1}")
        if(NOT name IN_LIST public_face)
          list(APPEND faults "${file}: includes \"${header}\", which is the platform's side of the runtime")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()
if(faults)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "${text}")
endif()

# add_backend(TARGET LAYER... [POSIX NAME] [WIN32 NAME] [WIN32_ONLY|POSIX_ONLY]): adds
# to TARGET the back end of each LAYER for the platform being built, the
# file LAYER_NAME.cpp of the current folder. NAME is the interface the back
# end is written on: "posix" and "win32" unless given (e.g. POSIX pam, or
# POSIX nettle WIN32 cng). WIN32_ONLY marks layers that only the Windows
# back ends of other layers use (the system's error texts): a POSIX build
# takes nothing for them; POSIX_ONLY likewise the other way round. The one place the build chooses a back end by
# platform; the code above a layer never does.
function(add_backend target)
  cmake_parse_arguments(PARSE_ARGV 1 BACKEND "WIN32_ONLY;POSIX_ONLY" "POSIX;WIN32" "")
  if(NOT BACKEND_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "add_backend(${target}) names no layer")
  endif()
  if((BACKEND_WIN32_ONLY AND NOT WIN32) OR (BACKEND_POSIX_ONLY AND WIN32))
    return()
  endif()
  if(WIN32)
    set(interface win32)
    if(BACKEND_WIN32)
      set(interface ${BACKEND_WIN32})
    endif()
  else()
    set(interface posix)
    if(BACKEND_POSIX)
      set(interface ${BACKEND_POSIX})
    endif()
  endif()
  foreach(layer ${BACKEND_UNPARSED_ARGUMENTS})
    set(file ${CMAKE_CURRENT_SOURCE_DIR}/${layer}_${interface}.cpp)
    if(NOT EXISTS ${file})
      message(FATAL_ERROR "add_backend(${target}): no back end ${file}")
    endif()
    target_sources(${target} PRIVATE ${layer}_${interface}.cpp)
  endforeach()
endfunction()

# The flags Debian builds its packages with: dpkg-buildflags with every
# hardening feature (fortify, stack protector, format checks, relro and
# bindnow; PIE comes from CMAKE_POSITION_INDEPENDENT_CODE and the
# compiler's default). They go into the optimised Linux builds, which the
# Debian packages are made from. A Debug build (fortify needs the
# optimiser), the sanitizer and fuzz builds and the Windows cross-build keep
# their own flags; the optimisation and debug levels stay the build type's.
option(STATWELL_DEBIAN_FLAGS "Build with the hardening flags of dpkg-buildflags (optimised Linux builds)" ON)
find_program(DPKG_BUILDFLAGS_EXECUTABLE dpkg-buildflags)
if(STATWELL_DEBIAN_FLAGS AND DPKG_BUILDFLAGS_EXECUTABLE AND NOT WIN32 AND NOT STATWELL_SANITIZE AND NOT STATWELL_FUZZ
   AND CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Release|MinSizeRel)$")
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              ${DPKG_BUILDFLAGS_EXECUTABLE} --get ${kind}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-(O[0-9s]?|g)$")
    if(kind STREQUAL "LDFLAGS")
      add_link_options(${flags})
    else()
      add_compile_options(${flags})
    endif()
    string(REPLACE ";" " " shown "${flags}")
    message(STATUS "Debian's ${kind}: ${shown}")
  endforeach()
endif()

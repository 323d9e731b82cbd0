# cmake -DPAGE=FILE -DSOURCES=DIR -DPREFIX=NAME -P man_page_settings.cmake
# Fails unless the manual page FILE names every environment setting of its
# program: each whole string literal "NAME_..." in the program's sources
# (DIR/*.cpp and its folders', tests and test doubles left out), which is how the sources hand a setting's
# name to getenv. With -DHELP=PROGRAM instead of PAGE, the same for the
# text that "PROGRAM --help" prints.
file(GLOB_RECURSE sources ${SOURCES}/*.cpp)
list(FILTER sources EXCLUDE REGEX "/tests/|_test\\.cpp$|/fake_[^/]*\\.cpp$|_recorder\\.cpp$")
set(settings "")
foreach(source IN LISTS sources)
  file(STRINGS ${source} lines REGEX "\"${PREFIX}_[A-Z0-9_]+\"")
  foreach(line IN LISTS lines)
    string(REGEX MATCHALL "\"${PREFIX}_[A-Z0-9_]+\"" found "${line}")
    list(APPEND settings ${found})
  endforeach()
endforeach()
list(REMOVE_DUPLICATES settings)
if(DEFINED HELP)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=GATEWAY_INTERFACE ${HELP} --help
                  OUTPUT_VARIABLE page RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${HELP} --help failed")
  endif()
  set(PAGE "${HELP} --help")
else()
  file(READ ${PAGE} page)
endif()
set(missing "")
foreach(setting IN LISTS settings)
  string(REPLACE "\"" "" setting "${setting}")
  string(FIND "${page}" "${setting}" at)
  if(at EQUAL -1)
    list(APPEND missing ${setting})
  endif()
endforeach()
if(missing)
  list(JOIN missing ", " missing)
  message(FATAL_ERROR "${PAGE} does not name ${missing}")
endif()

# add_man_page(SOURCE SECTION COMPONENT): a manual page from SOURCE (a .in
# file whose @VARIABLES@ are filled in at configure time), compressed as
# Debian wants it, installed into the section's folder as part of the
# install component (the Debian package) given, checked by mandoc, and
# checked to name every environment setting of its program (the page's name
# in capitals and '_': STATWELL_..., DIRBIND_...) that the sources beside it
# read.
find_program(MANDOC_EXECUTABLE mandoc)
find_program(GZIP_EXECUTABLE gzip REQUIRED)

function(add_man_page source section component)
  get_filename_component(file ${source} NAME)
  string(REGEX REPLACE "\\.in$" "" page ${file})
  set(plain ${CMAKE_BINARY_DIR}/man/${page})
  configure_file(${source} ${plain} @ONLY)
  add_custom_command(OUTPUT ${plain}.gz
    COMMAND ${GZIP_EXECUTABLE} -9 -n -c ${plain} > ${plain}.gz
    DEPENDS ${plain} VERBATIM)
  add_custom_target(man_${page} ALL DEPENDS ${plain}.gz)
  install(FILES ${plain}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
  if(MANDOC_EXECUTABLE)
    add_test(NAME man_${page} COMMAND ${MANDOC_EXECUTABLE} -T lint -W warning ${plain})
    set_tests_properties(man_${page} PROPERTIES LABELS unit)
  endif()
  string(REGEX REPLACE "\\.[0-9]$" "" program ${page})
  string(TOUPPER ${program} prefix)
  add_test(NAME man_${page}_settings
    COMMAND ${CMAKE_COMMAND} -DPAGE=${plain} -DSOURCES=${CMAKE_CURRENT_SOURCE_DIR} -DPREFIX=${prefix}
            -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/man_page_settings.cmake)
  set_tests_properties(man_${page}_settings PROPERTIES LABELS unit)
endfunction()

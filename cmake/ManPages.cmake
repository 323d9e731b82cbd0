# add_man_page(SOURCE SECTION COMPONENT): a manual page from SOURCE (a .in
# file whose @VARIABLES@ are filled in at configure time), compressed as
# Debian wants it, installed into the section's folder as part of the
# install component (the Debian package) given, and checked by mandoc.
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
endfunction()

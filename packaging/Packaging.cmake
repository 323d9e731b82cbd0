# Debian packages through CPack: "statwell" (the CGI program, its manual
# page, the web server set-ups, a fail2ban filter, the documentation, and a
# maintainer script that makes the token key) and "statwell-plugins" (the
# four plug-ins and plugin_host).
#
#   cmake -S . -B build && cmake --build build -j4 && (cd build && cpack -G DEB)
#
# The programs keep the folders of the build's install rules under /usr:
# /usr/lib/cgi-bin/statwell and /usr/lib/statwell/plugins with the default
# settings. Dependencies come from the shared libraries actually linked
# (dpkg-shlibdeps).
set(debian ${CMAKE_CURRENT_LIST_DIR}/debian)

# What each package holds besides the programs: the web server set-ups as
# examples, and Apache's and lighttpd's also where their tools enable them
# (a2enconf statwell, lighttpd-enable-mod accesslog statwell), shipped disabled and
# kept as conffiles. Those two go into /etc in the package only: a plain
# "cmake --install" leaves /etc alone.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/examples/
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/statwell/examples COMPONENT statwell
        PATTERN windows EXCLUDE)
install(FILES ${PROJECT_SOURCE_DIR}/docs/examples/apache2/statwell.conf
        DESTINATION /etc/apache2/conf-available COMPONENT statwell EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/docs/examples/lighttpd/50-statwell.conf
        DESTINATION /etc/lighttpd/conf-available COMPONENT statwell EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/deploy.md
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/statwell COMPONENT statwell)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/proxy.md
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/statwell-plugins COMPONENT plugins)
# The fail2ban filter for statwell's refused logins and its jails, one per
# web server and each disabled, conffiles too.
install(FILES ${PROJECT_SOURCE_DIR}/docs/examples/fail2ban/filter.d/statwell.conf
        DESTINATION /etc/fail2ban/filter.d COMPONENT statwell EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/docs/examples/fail2ban/jail.d/statwell.conf
        DESTINATION /etc/fail2ban/jail.d COMPONENT statwell EXCLUDE_FROM_ALL)
set(changelog_gz ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${changelog_gz}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
  COMMAND ${GZIP_EXECUTABLE} -9 -n -c ${debian}/changelog > ${changelog_gz}
  DEPENDS ${debian}/changelog VERBATIM)
set(news_gz ${CMAKE_BINARY_DIR}/packaging/NEWS.Debian.gz)
add_custom_command(OUTPUT ${news_gz}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
  COMMAND ${GZIP_EXECUTABLE} -9 -n -c ${debian}/statwell/NEWS.Debian > ${news_gz}
  DEPENDS ${debian}/statwell/NEWS.Debian VERBATIM)
add_custom_target(package_changelog ALL DEPENDS ${changelog_gz} ${news_gz})
# What an upgrade has to tell the administrator of statwell's set-ups.
install(FILES ${news_gz} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/statwell COMPONENT statwell)
foreach(package statwell statwell-plugins)
  if(package STREQUAL "statwell")
    set(component statwell)
  else()
    set(component plugins)
  endif()
  install(FILES ${debian}/copyright ${changelog_gz}
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME statwell)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "statwell developers <statwell@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# What dh_strip does beyond that: no .comment and .note sections.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/strip_sections.cmake)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL statwell plugins)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_STATWELL_PACKAGE_NAME statwell)
set(CPACK_DEBIAN_STATWELL_PACKAGE_SECTION web)
set(CPACK_DEBIAN_STATWELL_PACKAGE_SUGGESTS "apache2 | nginx | lighttpd")
# statwell loads Nettle when a token first needs it, so the library's
# package is named here rather than found among the libraries linked; any
# libnettle8 has the calls it takes (its symbols file asks no version).
set(CPACK_DEBIAN_STATWELL_PACKAGE_DEPENDS "libnettle8")
set(CPACK_DEBIAN_STATWELL_PACKAGE_CONTROL_EXTRA
    "${debian}/statwell/conffiles;${debian}/statwell/postinst;${debian}/statwell/postrm")
set(CPACK_DEBIAN_STATWELL_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_COMPONENT_STATWELL_DESCRIPTION
"web pages onto a caching proxy's management reports
statwell is a CGI program that shows a login form, asks a caching proxy for
one management report and writes it as an HTML page: the proxy's menu as
links, tab-separated report lines as tables. The manager's credentials
travel from page to page in a sealed token. The set-ups for Apache
(a2enconf statwell, enabled by the package where Apache already runs CGI
programs over mod_ssl) and lighttpd (lighttpd-enable-mod accesslog
statwell) are shipped disabled; nginx's, the fail2ban jails' and the rest
are in /usr/share/doc/statwell/examples.")

set(CPACK_DEBIAN_PLUGINS_PACKAGE_NAME statwell-plugins)
set(CPACK_DEBIAN_PLUGINS_PACKAGE_SECTION net)
set(CPACK_COMPONENT_PLUGINS_DESCRIPTION
"authentication and name lookup plug-ins for a caching proxy
Libraries that a caching proxy loads by file name: passfold (a file of
password hashes in every form APR-util reads: traditional crypt, $apr1$,
bcrypt, {SHA} and the system's crypt forms), acctgate (system accounts in
one local group, through PAM), dirbind (a simple bind to an LDAP
directory, plain, StartTLS or ldaps) and namewell (name lookups), with
plugin_host to try a plug-in and its configuration.")

include(CPack)

# The Windows builds make a zip and an MSI of their own instead.
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/windows/WindowsPackages.cmake)
endif()

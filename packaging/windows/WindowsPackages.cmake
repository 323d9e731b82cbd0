# The Windows packages of this build, in its dist/ folder: a zip laid out
# for Windows and an MSI per build (make_packages.py), made with every
# build. scripts/windows_packages.sh builds both trees and gathers the four
# into dist/ at the top. Needs mandoc (the manual pages as HTML), cmark (the
# READMEs as HTML), wixl (the MSI) and msitools' msibuild and msiinfo.
find_program(MANDOC_EXECUTABLE mandoc REQUIRED)
find_program(CMARK_EXECUTABLE cmark REQUIRED)
find_program(WIXL_EXECUTABLE wixl REQUIRED)
find_program(MSIBUILD_EXECUTABLE msibuild REQUIRED)
find_program(MSIINFO_EXECUTABLE msiinfo REQUIRED)
find_program(MSIEXTRACT_EXECUTABLE msiextract REQUIRED)
find_program(OSSLSIGNCODE_EXECUTABLE osslsigncode REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# What Explorer and the installer read of each shipped file.
windows_resources(statwell "statwell: web pages of a caching proxy's management reports (CGI)")
windows_resources(plugin_host "plugin_host: runs one proxy plug-in as the proxy would")
windows_resources(passfold "passfold: the proxy's password-file authenticator")
windows_resources(acctgate "acctgate: operating-system accounts in one local group")
windows_resources(dirbind "dirbind: the proxy's directory (LDAP) authenticator")
windows_resources(namewell "namewell: the proxy's name lookup plug-in")

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(windows_package_arch win64)
else()
  set(windows_package_arch win32)
endif()
set(windows_package_name statwell-${PROJECT_VERSION}-${windows_package_arch})
set(windows_package_dir ${CMAKE_BINARY_DIR}/dist)
set(WINDOWS_PACKAGE_ZIP ${windows_package_dir}/${windows_package_name}.zip)
set(WINDOWS_PACKAGE_MSI ${windows_package_dir}/${windows_package_name}.msi)

set(windows_manual_pages statwell.8 plugin_host.1 passfold.8 acctgate.8 dirbind.8 namewell.8)
list(TRANSFORM windows_manual_pages PREPEND ${CMAKE_BINARY_DIR}/man/)
set(windows_readmes
  README=${PROJECT_SOURCE_DIR}/README.md
  statwell-README=${PROJECT_SOURCE_DIR}/statwell/README.md
  passfold-README=${PROJECT_SOURCE_DIR}/plugins/passfold/README.md
  acctgate-README=${PROJECT_SOURCE_DIR}/plugins/acctgate/README.md
  dirbind-README=${PROJECT_SOURCE_DIR}/plugins/dirbind/README.md
  namewell-README=${PROJECT_SOURCE_DIR}/plugins/namewell/README.md
  plugin_host-README=${PROJECT_SOURCE_DIR}/tools/plugin_host/README.md
  deploy-windows=${PROJECT_SOURCE_DIR}/docs/deploy-windows.md
  proxy=${PROJECT_SOURCE_DIR}/docs/proxy.md)
set(windows_examples
  iis/web.config=${PROJECT_SOURCE_DIR}/docs/examples/windows/iis/web.config
  apache/statwell.conf=${PROJECT_SOURCE_DIR}/docs/examples/windows/apache/statwell.conf)
set(windows_readme_files ${windows_readmes})
list(TRANSFORM windows_readme_files REPLACE "^[^=]*=" "")
set(windows_example_files ${windows_examples})
list(TRANSFORM windows_example_files REPLACE "^[^=]*=" "")

set(windows_package_script ${PROJECT_SOURCE_DIR}/packaging/windows/make_packages.py)
set(WINDOWS_PACKAGE_DEBUG ${windows_package_dir}/${windows_package_name}-debug.zip)
# The arguments, one a line, in a file that scripts/windows_packages.sh
# --sign and the signing test hand to make_packages.py again.
set(windows_package_arguments
  --arch ${windows_package_arch} --version ${PROJECT_VERSION}
  --program $<TARGET_FILE:statwell> --host $<TARGET_FILE:plugin_host>
  --plugin $<TARGET_FILE:passfold> $<TARGET_FILE:acctgate> $<TARGET_FILE:dirbind> $<TARGET_FILE:namewell>
  --manual ${windows_manual_pages} --readme ${windows_readmes} --example ${windows_examples}
  --wixl ${WIXL_EXECUTABLE} --msibuild ${MSIBUILD_EXECUTABLE} --msiinfo ${MSIINFO_EXECUTABLE}
  --mandoc ${MANDOC_EXECUTABLE} --cmark ${CMARK_EXECUTABLE} --objcopy ${CMAKE_OBJCOPY}
  --osslsigncode ${OSSLSIGNCODE_EXECUTABLE})
set(WINDOWS_PACKAGE_ARGUMENTS ${CMAKE_BINARY_DIR}/windows_packages.args)
list(JOIN windows_package_arguments "\n" windows_package_argument_lines)
file(GENERATE OUTPUT ${WINDOWS_PACKAGE_ARGUMENTS} CONTENT "${windows_package_argument_lines}\n")
add_custom_command(
  OUTPUT ${WINDOWS_PACKAGE_ZIP} ${WINDOWS_PACKAGE_MSI} ${WINDOWS_PACKAGE_DEBUG}
  COMMAND ${Python3_EXECUTABLE} ${windows_package_script} @${WINDOWS_PACKAGE_ARGUMENTS} --out ${windows_package_dir}
  DEPENDS ${windows_package_script} ${WINDOWS_PACKAGE_ARGUMENTS} statwell plugin_host passfold acctgate dirbind namewell
          man_statwell.8 man_plugin_host.1 man_passfold.8 man_acctgate.8 man_dirbind.8 man_namewell.8
          ${windows_readme_files} ${windows_example_files}
  COMMENT "Windows packages ${windows_package_name}.zip and .msi"
  VERBATIM)
add_custom_target(windows_packages ALL DEPENDS ${WINDOWS_PACKAGE_ZIP} ${WINDOWS_PACKAGE_MSI} ${WINDOWS_PACKAGE_DEBUG})

# The zip and the MSI under Wine. Alone: msiexec installs into the prefix's
# Program Files and makes its ProgramData key.
add_test(NAME windows_packages_wine
         COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/windows/test_packages_wine.py
                 ${WINDOWS_PACKAGE_ZIP} ${WINDOWS_PACKAGE_MSI} ${WINDOWS_PACKAGE_ARGUMENTS})
set_tests_properties(windows_packages_wine PROPERTIES LABELS integration TIMEOUT 300 RUN_SERIAL ON
                     ENVIRONMENT "${windows_test_environment};MSIBUILD=${MSIBUILD_EXECUTABLE}")

# The packages as files that Windows reads: the MSI's tables (the order of
# the deferred actions and what they read, RemoveExistingProducts, the
# file versions), the shipped PE files (stripped, flags, version resource,
# manifest), and signing with a throwaway certificate.
add_test(NAME windows_msi_tables
         COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/windows/check_msi.py ${MSIINFO_EXECUTABLE}
                 ${WINDOWS_PACKAGE_MSI})
add_test(NAME windows_shipped_files
         COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/windows/check_shipped.py ${CMAKE_OBJDUMP}
                 ${MSIEXTRACT_EXECUTABLE} ${PROJECT_VERSION} ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR}
                 ${WINDOWS_PACKAGE_ZIP} ${WINDOWS_PACKAGE_MSI} ${WINDOWS_PACKAGE_DEBUG})
add_test(NAME windows_signing
         COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/windows/test_signing.py ${OSSLSIGNCODE_EXECUTABLE}
                 ${MSIEXTRACT_EXECUTABLE} ${WINDOWS_PACKAGE_ARGUMENTS} ${WINDOWS_PACKAGE_ZIP})
set_tests_properties(windows_msi_tables windows_shipped_files windows_signing PROPERTIES LABELS unit)

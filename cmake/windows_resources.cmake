# windows_resources(TARGET DESCRIPTION): gives a Windows program or DLL its
# version resource (product, file version and description, from
# PROJECT_VERSION), and a program also the application manifest of
# packaging/windows/resources/program.manifest. The resource script is made
# at configure time in the build folder, one per target.
set(windows_resource_folder ${PROJECT_SOURCE_DIR}/packaging/windows/resources)
function(windows_resources target description)
  get_target_property(kind ${target} TYPE)
  get_target_property(output_name ${target} OUTPUT_NAME)
  if(NOT output_name)
    set(output_name ${target})
  endif()
  set(resource_description "${description}")
  set(resource_version "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
  set(resource_version_commas "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
  if(kind STREQUAL "EXECUTABLE")
    set(resource_file_type VFT_APP)
    set(resource_file_name ${output_name}.exe)
    # 1 is CREATEPROCESS_MANIFEST_RESOURCE_ID, 24 RT_MANIFEST.
    set(resource_manifest_line "1 24 \"${windows_resource_folder}/program.manifest\"")
  else()
    set(resource_file_type VFT_DLL)
    set(resource_file_name ${output_name}.dll)
    set(resource_manifest_line "")
  endif()
  set(script ${CMAKE_BINARY_DIR}/resources/${target}.rc)
  configure_file(${windows_resource_folder}/version.rc.in ${script} @ONLY)
  target_sources(${target} PRIVATE ${script})
  if(kind STREQUAL "EXECUTABLE")
    set_property(SOURCE ${script} TARGET_DIRECTORY ${target} APPEND PROPERTY OBJECT_DEPENDS ${windows_resource_folder}/program.manifest)
  endif()
endfunction()

# Settings of the Windows build: programs and tests run under Wine, with a
# Wine prefix of this build folder's own (never the user's ~/.wine).
# Every Wine process goes through scripts/wine_run.sh, which starts Wine
# only inside the private network namespace of scripts/wine_tests.sh.
set(WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
# A 64-bit prefix runs the 64-bit files (and 32-bit ones too); a 32-bit
# prefix only 32-bit ones. scripts/wine_tests.sh makes the prefix of this
# kind, and every later Wine process takes the kind from the prefix.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(WINE_ARCH win64 CACHE INTERNAL "Kind of Wine prefix of this build")
else()
  set(WINE_ARCH win32 CACHE INTERNAL "Kind of Wine prefix of this build")
endif()
set(WINE_RUN ${PROJECT_SOURCE_DIR}/scripts/wine_run.sh)
if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${WINE_RUN} ${WINE_PREFIX})
endif()
# The tests are listed when CTest runs, not at build time: every Wine
# process runs inside the test run's private network namespace, and the
# build itself starts none.
set(unit_test_discovery DISCOVERY_MODE PRE_TEST)

# Version resources and manifests (cmake/windows_resources.cmake).
enable_language(RC)
include(${CMAKE_CURRENT_LIST_DIR}/windows_resources.cmake)

# Windows 7 and later: the calls used are all there.
add_compile_definitions(_WIN32_WINNT=0x0601 WIN32_LEAN_AND_MEAN)

# GoogleTest for the target, built once from Debian's source package into
# this build folder and reused while it is there.
set(windows_gtest_source /usr/src/googletest CACHE PATH "GoogleTest sources built for the Windows target")
set(windows_gtest_prefix ${CMAKE_BINARY_DIR}/googletest)
if(NOT EXISTS ${windows_gtest_prefix}/lib/cmake/GTest/GTestConfig.cmake)
  message(STATUS "Building GoogleTest for the target from ${windows_gtest_source}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${windows_gtest_source} -B ${windows_gtest_prefix}/build
            -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE} -DCMAKE_BUILD_TYPE=Release
            -DCMAKE_INSTALL_PREFIX=${windows_gtest_prefix} -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=OFF
    RESULT_VARIABLE gtest_status OUTPUT_QUIET)
  if(gtest_status EQUAL 0)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${windows_gtest_prefix}/build -j 4 --target install
                    RESULT_VARIABLE gtest_status OUTPUT_QUIET)
  endif()
  if(NOT gtest_status EQUAL 0)
    message(FATAL_ERROR "GoogleTest could not be built for the target from ${windows_gtest_source}")
  endif()
endif()
set(GTest_DIR ${windows_gtest_prefix}/lib/cmake/GTest)

math(EXPR pointer_bits "${CMAKE_SIZEOF_VOID_P} * 8")
# The integration tests run the Windows files under Wine through the same
# Python drivers as on Linux: TARGET_RUNNER (wine_run.sh and the prefix) is
# put in front of every program they start, TARGET_SYSTEM tells them which
# platform's facts to expect, TARGET_POINTER_BITS its pointer size. The Linux tools they talk to (sample_proxy)
# come from a Linux build.
set(STATWELL_LINUX_BUILD ${PROJECT_SOURCE_DIR}/build CACHE PATH
    "Linux build folder whose sample_proxy the Windows integration tests use")
set(windows_test_environment
    "TARGET_RUNNER=${WINE_RUN} ${WINE_PREFIX}" "TARGET_SYSTEM=Windows" "WINEPREFIX=${WINE_PREFIX}"
    "TARGET_POINTER_BITS=${pointer_bits}"
    "PYTHONDONTWRITEBYTECODE=1")

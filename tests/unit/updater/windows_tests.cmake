# Windows tests of the updater, run under Wine. Fixture programs carry the version
# blocks the scan tells apart; each is a tiny program of its own.
set(FIXTURE_DIR ${CMAKE_CURRENT_BINARY_DIR}/fixtures)
set(fixture_targets)
function(updater_fixture name)
  cmake_parse_arguments(F "NOVERSION" "MAJOR;MINOR;INTERNAL" "TRANSLATIONS" ${ARGN})
  set(rc)
  if(NOT F_NOVERSION)
    if(NOT F_INTERNAL)
      set(F_INTERNAL glimmerframe_screensaver)
    endif()
    if(NOT F_TRANSLATIONS)
      set(F_TRANSLATIONS "0x0409, 0x04E4")
    endif()
    set(FIXTURE_MAJOR ${F_MAJOR})
    set(FIXTURE_MINOR ${F_MINOR})
    set(FIXTURE_INTERNAL ${F_INTERNAL})
    list(JOIN F_TRANSLATIONS ", " FIXTURE_TRANSLATIONS)
    configure_file(${CMAKE_CURRENT_SOURCE_DIR}/fixture_program.rc.in ${FIXTURE_DIR}/${name}.rc @ONLY)
    set(rc ${FIXTURE_DIR}/${name}.rc)
  endif()
  add_executable(fixture_${name} WIN32 ${CMAKE_CURRENT_SOURCE_DIR}/fixture_program.c ${rc})
  set_target_properties(fixture_${name} PROPERTIES OUTPUT_NAME ${name} RUNTIME_OUTPUT_DIRECTORY ${FIXTURE_DIR})
  set(fixture_targets ${fixture_targets} fixture_${name} PARENT_SCOPE)
endfunction()

updater_fixture(v0_9 MAJOR 0 MINOR 9)
updater_fixture(v1_0 MAJOR 1 MINOR 0)
updater_fixture(v1_5 MAJOR 1 MINOR 5)
updater_fixture(v1_12 MAJOR 1 MINOR 12)
updater_fixture(v2_0 MAJOR 2 MINOR 0)
updater_fixture(v2_7 MAJOR 2 MINOR 7)
updater_fixture(v3_0 MAJOR 3 MINOR 0)
updater_fixture(v4_0 MAJOR 4 MINOR 0)
updater_fixture(v5_0 MAJOR 5 MINOR 1)
updater_fixture(noversion NOVERSION)
updater_fixture(v2_two_translations MAJOR 2 MINOR 0 TRANSLATIONS "0x0409, 0x04E4" "0x0405, 0x04E2")
updater_fixture(v2_other_case MAJOR 2 MINOR 0 INTERNAL Glimmerframe_Screensaver)
updater_fixture(v2_other_product MAJOR 2 MINOR 0 INTERNAL other_product)

# The engine image the tests patch with: the real one when the engine builds here,
# else a 2.0 fixture padded the same way.
if(TARGET template_engine)
  set(TEST_TEMPLATE ${CMAKE_BINARY_DIR}/updater/Template.exe)
  set(template_dep template_engine)
else()
  set(TEST_TEMPLATE ${FIXTURE_DIR}/Template.exe)
  add_custom_command(OUTPUT ${TEST_TEMPLATE}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:fixture_v2_0> ${TEST_TEMPLATE}
    COMMAND ${CMAKE_COMMAND} -DFILE=${TEST_TEMPLATE} -DSIZE=624640 -P ${PROJECT_SOURCE_DIR}/updater/pad.cmake
    DEPENDS fixture_v2_0 VERBATIM)
  add_custom_target(updater_test_template DEPENDS ${TEST_TEMPLATE})
  set(template_dep updater_test_template)
endif()

glimmer_unit_test(updater_win_test
  SOURCES texts_test.cpp payload_test.cpp scan_test.cpp append_process_test.cpp test_support.cpp
  LIBS updater_win updater_texts singlefile_writer version
  # The -append test shows message boxes on the shared test display; the real scan
  # looks at the prefix's Windows directory, where the wizard's test puts screensavers.
  LOCKS display windows_dir)
add_dependencies(updater_win_test ${fixture_targets} ${template_dep} saverfix updater_detect_movie)
if(TARGET saverfix_append)
  add_dependencies(updater_win_test saverfix_append)
  set(shipped ${CMAKE_BINARY_DIR}/updater/saverfix_append.exe)
else()
  set(shipped "")
endif()
target_include_directories(updater_win_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(updater_win_test PRIVATE
  "FIXTURE_DIR=\"${FIXTURE_DIR}\""
  "TEST_TEMPLATE=\"${TEST_TEMPLATE}\""
  "DETECT_FDD=\"${UPDATER_DETECT_MOVIE}\""
  "SAVERFIX_EXE=\"$<TARGET_FILE:saverfix>\""
  "SHIPPED_EXE=\"${shipped}\""
  "SITE_HOST=\"${SITE_HOST}\"")

# The same texts and rows under a Czech user language and code page 1250.
add_test(NAME updater_win_test_czech COMMAND updater_win_test --gtest_brief=1 --gtest_filter=Texts.*:Scan.RowsInCzech)
set_tests_properties(updater_win_test_czech PROPERTIES TIMEOUT 300 ENVIRONMENT "LANG=cs_CZ.UTF-8;LC_ALL=cs_CZ.UTF-8")

# The test program carries a payload like the shipped updater, so the readers of the
# running program's own file and the scan of the real Windows directory can be tested.
# A new engine image relinks the program, so that the payload appended to it is the new one.
set_target_properties(updater_win_test PROPERTIES LINK_DEPENDS "${TEST_TEMPLATE};${UPDATER_DETECT_MOVIE}")
add_custom_command(TARGET updater_win_test POST_BUILD
  COMMAND sh -c "cat \"$2\" \"$3\" >> \"$1\"" sh $<TARGET_FILE:updater_win_test> ${TEST_TEMPLATE} ${UPDATER_DETECT_MOVIE}
  VERBATIM)

# Benchmark, run by hand: scripts/wine-run .../updater_scan_bench.exe
add_executable(updater_scan_bench scan_bench.cpp test_support.cpp)
target_link_libraries(updater_scan_bench PRIVATE updater_win updater_texts GTest::gtest)
add_dependencies(updater_scan_bench fixture_v1_5 fixture_v2_0 ${template_dep})
target_include_directories(updater_scan_bench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(updater_scan_bench PRIVATE
  "FIXTURE_DIR=\"${FIXTURE_DIR}\"" "TEST_TEMPLATE=\"${TEST_TEMPLATE}\"")

# The Flash control test and the detection window with our player, which the test
# registers; the program carries the payload like the shipped updater.
if(TARGET updater_wizard AND TARGET glimmerplayer)
  # The program's hand cursor, as saverfix carries it.
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/wizard_test.rc "RUKA CURSOR \"${PROJECT_SOURCE_DIR}/updater/res/ruka.cur\"\n")
  glimmer_unit_test(updater_wizard_test SOURCES wizard_test.cpp test_support.cpp
    ${CMAKE_CURRENT_BINARY_DIR}/wizard_test.rc
    LIBS updater_wizard updater_texts LOCKS display flash_registration)
  add_dependencies(updater_wizard_test ${fixture_targets} glimmerplayer)
  target_include_directories(updater_wizard_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(updater_wizard_test PRIVATE
    "FIXTURE_DIR=\"${FIXTURE_DIR}\""
    "PLAYER_CONTROL_PATH=\"$<TARGET_FILE:glimmerplayer>\""
    "SITE_HOST=\"${SITE_HOST}\"")
  add_custom_command(TARGET updater_wizard_test POST_BUILD
    COMMAND sh -c "cat \"$2\" \"$3\" >> \"$1\"" sh $<TARGET_FILE:updater_wizard_test> ${TEST_TEMPLATE} ${UPDATER_DETECT_MOVIE}
    VERBATIM)
  add_dependencies(updater_wizard_test ${template_dep})
  set_target_properties(updater_wizard_test PROPERTIES LINK_DEPENDS "${TEST_TEMPLATE};${UPDATER_DETECT_MOVIE}")
endif()

# orrim_add_qtest(<name> SOURCES <files...> LIBS <targets...> [TIMEOUT <seconds>])
# Every test runs offscreen with a pinned font DPI and a time-out, so that a
# modal box left open fails in seconds.
function(orrim_add_qtest name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 60)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_FONT_DPI=96;ORRIM_SOURCE_DIR=${PROJECT_SOURCE_DIR};ORRIM_PROGRAM_DIR=${ORRIM_PROGRAM_DIR};ASAN_OPTIONS=detect_leaks=0")
endfunction()

# orrim_add_qtest(<name> SOURCES <files...> LIBS <targets...> [TIMEOUT <seconds>])
# Every test runs offscreen with a pinned font DPI and a time-out, so that a
# modal box left open fails in seconds.
#
# Built for Windows, the tests run under Wine (tests/windows/wine-test) with
# one Wine prefix for the build's run.
if(CMAKE_CROSSCOMPILING AND WIN32)
  find_program(ORRIM_WINE wine REQUIRED)
  set(orrim_wine_dlls "${ORRIM_WINDOWS_DEPS}/orrim-windows/bin")
  foreach(runtime libstdc++-6.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
                    OUTPUT_VARIABLE runtime_path OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(runtime_dir "${runtime_path}" DIRECTORY)
    list(APPEND orrim_wine_dlls "${runtime_dir}")
  endforeach()
  list(REMOVE_DUPLICATES orrim_wine_dlls)
  list(JOIN orrim_wine_dlls ":" orrim_wine_dlls)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      ${PROJECT_SOURCE_DIR}/tests/windows/wine-test ${CMAKE_BINARY_DIR}/wineprefix ${orrim_wine_dlls})
  set(ORRIM_TEST_PLATFORM_ENVIRONMENT
      "QT_PLUGIN_PATH=${ORRIM_WINDOWS_DEPS}/orrim-windows/plugins;QT_QPA_FONTDIR=/usr/share/fonts/truetype/liberation")
endif()

function(orrim_add_qtest name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 60)
  endif()
  if(CMAKE_CROSSCOMPILING AND WIN32)
    # Under Wine each event loop turn goes through the wine server: the
    # nesting suite takes 20 s alone where Linux takes half a second.
    math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * 5")
  endif()
  if(CMAKE_CROSSCOMPILING AND WIN32)
    list(APPEND ARG_SOURCES ${PROJECT_SOURCE_DIR}/tests/support/wineenvironment.cpp)
    list(APPEND ARG_LIBS Qt6::Gui)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  set(environment QT_QPA_PLATFORM=offscreen QT_FONT_DPI=96 ORRIM_SOURCE_DIR=${PROJECT_SOURCE_DIR}
      ORRIM_PROGRAM_DIR=${ORRIM_PROGRAM_DIR} ASAN_OPTIONS=detect_leaks=0 ${ORRIM_TEST_PLATFORM_ENVIRONMENT})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${environment}")
endfunction()

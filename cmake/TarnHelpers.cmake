# tarn_add_gtest(NAME LABEL label SOURCES ... [LIBS ...] [QT])
#   A GoogleTest executable; each test case becomes one CTest test carrying LABEL.
#   QT gives it a main() that makes a QApplication first (widgets run offscreen).
function(tarn_add_gtest name)
  cmake_parse_arguments(ARG "QT" "LABEL" "SOURCES;LIBS" ${ARGN})
  if(NOT BUILD_TESTING)
    return()
  endif()
  if(ARG_QT AND NOT TARN_WITH_GUI)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(ARG_QT)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} tarn_qt_gtest_main GTest::gtest)
  else()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    PROPERTIES LABELS "${ARG_LABEL}" ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# tarn_add_qtest(NAME LABEL label SOURCES ... [LIBS ...])
#   A QtTest executable (QTEST_MAIN), run as one CTest test.
function(tarn_add_qtest name)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS" ${ARGN})
  if(NOT BUILD_TESTING OR NOT TARN_WITH_GUI)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} Qt6::Test Qt6::Widgets)
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABEL}" ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# tarn_add_fuzzer(NAME SOURCES ... [LIBS ...])
#   A libFuzzer target named fuzz_*, built only with TARN_FUZZ. The test script runs every
#   fuzz_* in <build>/fuzz for a bounded time, with <source dir>/corpus/<name> as seeds when present.
function(tarn_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT TARN_FUZZ)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
    file(WRITE ${CMAKE_BINARY_DIR}/fuzz/${name}.corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  endif()
endfunction()

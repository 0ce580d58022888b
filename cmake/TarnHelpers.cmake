# tarn_require(FOUND_VARIABLE debian-package "what")
#   Stops the configure when FOUND_VARIABLE is false, naming the Debian package that brings it.
macro(tarn_require found package what)
  if(NOT ${found})
    message(FATAL_ERROR "${what} not found: install the Debian package ${package} "
                        "(scripts/install-deps.sh installs every package the build needs)")
  endif()
endmacro()

# tarn_add_gtest(NAME LABEL label SOURCES ... [LIBS ...] [DEFINITIONS ...] [INCLUDES ...] [QT])
#   A GoogleTest executable; each test case becomes one CTest test carrying LABEL.
#   QT gives it a main() that makes a QApplication first (widgets run offscreen). Tests are built
#   with BUILD_TESTING, and QT ones only with TARN_WITH_GUI.
function(tarn_add_gtest name)
  cmake_parse_arguments(ARG "QT" "LABEL" "SOURCES;LIBS;DEFINITIONS;INCLUDES" ${ARGN})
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
  target_compile_definitions(${name} PRIVATE ${ARG_DEFINITIONS})
  target_include_directories(${name} PRIVATE ${ARG_INCLUDES})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    PROPERTIES LABELS "${ARG_LABEL}" ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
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

# The targets defined in dir and the folders below it.
function(_tarn_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirectories DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory ${subdirectories})
    _tarn_targets_below(${subdirectory} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The folder a target of this tree is defined in, relative to the top ("tests/support"); empty for an
# imported or unknown one.
function(_tarn_folder target out)
  set(folder "")
  if(TARGET ${target})
    get_target_property(imported ${target} IMPORTED)
    if(NOT imported)
      get_target_property(dir ${target} SOURCE_DIR)
      file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${dir})
    endif()
  endif()
  set(${out} "${folder}" PARENT_SCOPE)
endfunction()

# The floors, bottom up: common; protocol and terminal, apart; tarnlink and scrivel (each a core below
# its windows), which never reach each other; d3sim, which reaches common and protocol only; tests and
# bench. Each rule is "folder:folders it must not reach", the folders a regular expression. A folder
# that lies within one of those is not bound by the rule: terminal/widget is inside terminal, whose
# core must not reach it, but it may use itself.
set(TARN_LAYER_RULES
  "common:protocol|terminal|tarnlink|scrivel|d3sim"
  "protocol:terminal|tarnlink|scrivel|d3sim"
  "terminal:protocol|tarnlink|scrivel|d3sim"
  "terminal:terminal/sock|terminal/sockqt|terminal/widget"
  "terminal/sock:terminal/sockqt|terminal/widget"
  "terminal/widget:terminal/sockqt"
  "tarnlink:scrivel"
  "tarnlink/core:tarnlink/app"
  "scrivel:tarnlink"
  "scrivel/client:scrivel/app"
  "scrivel/editor:scrivel/app"
  "d3sim:terminal|tarnlink|scrivel")

# Whether a folder (relative to the top, "scrivel/editor") is bound by the rule "lower:higher": it is
# lower or inside it, and not itself one of the folders the rule forbids.
function(_tarn_rule_binds folder lower higher out)
  if(folder MATCHES "^(${lower})(/|$)" AND NOT folder MATCHES "^(${higher})(/|$)")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# tarn_layer_include_faults(ROOT OUT)
#   The lines of the tree at ROOT whose include (or include folder) names a path its folder must not
#   reach, as "file reaches above its floor: line". Reads files only, so it also runs in script mode.
function(tarn_layer_include_faults root out)
  set(faults "")
  foreach(rule ${TARN_LAYER_RULES})
    string(REPLACE ":" ";" parts "${rule}")
    list(GET parts 0 lower)
    list(GET parts 1 higher)
    file(GLOB_RECURSE sources ${root}/${lower}/*.h ${root}/${lower}/*.cpp ${root}/${lower}/CMakeLists.txt)
    foreach(source ${sources})
      file(RELATIVE_PATH relative ${root} ${source})
      get_filename_component(folder ${relative} DIRECTORY)
      _tarn_rule_binds("${folder}" "${lower}" "${higher}" binds)
      if(NOT binds)
        continue()
      endif()
      file(STRINGS ${source} lines REGEX "(#include|include_directories).*(^|[/\" ])(${higher})/")
      foreach(line ${lines})
        list(APPEND faults "${relative} reaches above its floor: ${line}")
      endforeach()
    endforeach()
  endforeach()
  set(${out} "${faults}" PARENT_SCOPE)
endfunction()

# tarn_layer_link_faults(OUT)
#   The links of this project's targets that reach above their floor, and the product libraries that
#   link test support (tests/, GoogleTest).
function(tarn_layer_link_faults out)
  set(faults "")
  _tarn_targets_below(${PROJECT_SOURCE_DIR} targets)
  foreach(target ${targets})
    _tarn_folder(${target} folder)
    get_target_property(type ${target} TYPE)
    get_target_property(links ${target} LINK_LIBRARIES)
    get_target_property(interface_links ${target} INTERFACE_LINK_LIBRARIES)
    foreach(link ${links} ${interface_links})
      if(link MATCHES "NOTFOUND$")
        continue()
      endif()
      _tarn_folder(${link} link_folder)
      if(type MATCHES "LIBRARY$" AND NOT folder MATCHES "^(tests|bench)(/|$)"
         AND (link_folder MATCHES "^tests(/|$)" OR link MATCHES "^GTest::"))
        list(APPEND faults "product library ${target} (${folder}/) links test support ${link}")
      endif()
      foreach(rule ${TARN_LAYER_RULES})
        string(REPLACE ":" ";" parts "${rule}")
        list(GET parts 0 lower)
        list(GET parts 1 higher)
        _tarn_rule_binds("${folder}" "${lower}" "${higher}" binds)
        if(binds AND link_folder MATCHES "^(${higher})(/|$)")
          list(APPEND faults "${target} (${folder}/) links ${link} from ${link_folder}/, above its floor")
        endif()
      endforeach()
    endforeach()
  endforeach()
  set(${out} "${faults}" PARENT_SCOPE)
endfunction()

# tarn_check_layers()
#   Stops the configure when a folder reaches above its floor: a target of it links a library of a
#   folder it must not reach, or a file of it includes (or names as an include folder) a path there;
#   or when a product library links test support.
function(tarn_check_layers)
  tarn_layer_link_faults(link_faults)
  tarn_layer_include_faults(${PROJECT_SOURCE_DIR} include_faults)
  set(faults ${link_faults} ${include_faults})
  if(faults)
    list(REMOVE_DUPLICATES faults)
    list(JOIN faults "\n  " text)
    message(FATAL_ERROR "The layers of the tree are crossed:\n  ${text}")
  endif()
endfunction()

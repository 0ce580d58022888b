# The layer rules of TarnHelpers.cmake fire: small trees with one crossing each, planted by an include
# (checked here in script mode) or by a link (a tiny project configured without compilers), must be
# named; a clean tree passes.
#   cmake -DTARN_SOURCE_DIR=<top of the tree> -DWORK_DIR=<scratch folder> -DGENERATOR=<generator>
#         -P LayerRulesTest.cmake
cmake_minimum_required(VERSION 3.25)
include(${TARN_SOURCE_DIR}/cmake/TarnHelpers.cmake)

set(failures "")
file(REMOVE_RECURSE ${WORK_DIR})

# Writes the files of a fixture tree: "path=line" entries, each file one line.
function(write_tree root)
  foreach(entry ${ARGN})
    string(FIND "${entry}" "=" at)
    string(SUBSTRING "${entry}" 0 ${at} path)
    math(EXPR at "${at} + 1")
    string(SUBSTRING "${entry}" ${at} -1 line)
    file(WRITE ${root}/${path} "${line}\n")
  endforeach()
endfunction()

# Writes the tree of "path=line" entries and returns the faults it gives.
function(include_faults_of name out)
  set(root ${WORK_DIR}/include/${name})
  write_tree(${root} ${ARGN})
  tarn_layer_include_faults(${root} faults)
  set(${out} "${faults}" PARENT_SCOPE)
endfunction()

# expect_include_fault(NAME PATH LINE): a tree of the one file PATH holding LINE gives the one fault
# that names them.
function(expect_include_fault name path line)
  include_faults_of(${name} faults "${path}=${line}")
  set(expected "${path} reaches above its floor: ${line}")
  if(NOT "${faults}" STREQUAL "${expected}")
    set(failures "${failures}\n  ${name}: expected [${expected}], got [${faults}]" PARENT_SCOPE)
  endif()
endfunction()

expect_include_fault(tarnlink_reaches_scrivel
  tarnlink/core/Relay.cpp [[#include "scrivel/client/D3Client.h"]])
expect_include_fault(scrivel_reaches_tarnlink
  scrivel/app/Form.cpp [[#include "tarnlink/core/TarnSession.h"]])
expect_include_fault(d3sim_reaches_scrivel
  d3sim/Server.cpp [[#include "scrivel/editor/PickBasic.h"]])
expect_include_fault(d3sim_reaches_tarnlink
  d3sim/tests/ServerTest.cpp [[#include "tarnlink/core/Relay.h"]])
expect_include_fault(editor_reaches_its_program
  scrivel/editor/Edit.h [[#include "scrivel/app/Form.h"]])
expect_include_fault(client_names_the_program_as_include_folder
  scrivel/client/CMakeLists.txt [[target_include_directories(c PRIVATE ../../scrivel/app/core)]])
expect_include_fault(terminal_core_reaches_its_window
  terminal/tests/BufferTest.cpp [[#include "terminal/widget/IpTerminal.h"]])
expect_include_fault(terminal_core_reaches_the_socket_control
  terminal/IpTermEmulator.cpp [[#include "terminal/sock/IpSockControl.h"]])
expect_include_fault(socket_control_reaches_its_qt_window
  terminal/sock/IpSockControl.cpp [[#include "terminal/sockqt/IpSockQt.h"]])
expect_include_fault(common_reaches_protocol
  common/Text.cpp [[#include "protocol/Telnet.h"]])
expect_include_fault(protocol_reaches_terminal
  protocol/Telnet.cpp [[#include "terminal/IpUtils.h"]])
expect_include_fault(terminal_reaches_protocol
  terminal/IpTermEmulator.cpp [[#include "protocol/Telnet.h"]])
expect_include_fault(d3sim_reaches_terminal
  d3sim/Server.cpp [[#include "terminal/IpTermBuffer.h"]])
expect_include_fault(terminal_core_reaches_the_qt_message_window
  terminal/fuzz/fuzz_x.cpp [[#include "terminal/sockqt/IpSockQt.h"]])
expect_include_fault(socket_control_reaches_the_window
  terminal/sock/IpSockControl.h [[#include "terminal/widget/IpTerminal.h"]])
expect_include_fault(window_reaches_the_qt_message_window
  terminal/widget/IpTerminal.cpp [[#include "terminal/sockqt/IpSockQt.h"]])

# A tree whose includes all keep to their floors gives none.
include_faults_of(clean_tree faults
  [[terminal/IpTermEmulator.cpp=#include "terminal/IpTermBuffer.h"]]
  [[terminal/widget/IpTerminal.h=#include "terminal/sock/IpSockLink.h"]]
  [[terminal/sockqt/tests/IpSockTerminalTest.cpp=#include "terminal/widget/IpTerminal.h"]]
  [[tarnlink/app/Form.cpp=#include "terminal/widget/IpTerminal.h"]]
  [[tarnlink/core/Relay.cpp=#include "protocol/RelayProtocol.h"]]
  [[scrivel/app/Form.cpp=#include "scrivel/editor/Edit.h"]]
  [[scrivel/app/tests/FormTest.cpp=#include "d3sim/Database.h"]]
  [[d3sim/Server.cpp=#include "protocol/CommandPacket.h"]])
if(NOT "${faults}" STREQUAL "")
  set(failures "${failures}\n  clean_tree: expected [], got [${faults}]")
endif()

# expect_link_fault(NAME EXPECTED "folder:target:links"...): configures a project of interface
# libraries, one per entry (links separated by ","); EXPECTED is the fault it must stop with, or empty
# for a tree that configures.
function(expect_link_fault name expected)
  set(root ${WORK_DIR}/link/${name})
  set(top "cmake_minimum_required(VERSION 3.25)\nproject(Fixture LANGUAGES NONE)\n")
  string(APPEND top "include(${TARN_SOURCE_DIR}/cmake/TarnHelpers.cmake)\n")
  set(folders "")
  foreach(entry ${ARGN})
    string(REPLACE ":" ";" parts "${entry}")
    list(GET parts 0 folder)
    list(GET parts 1 target)
    list(GET parts 2 links)
    string(REPLACE "," " " links "${links}")
    file(APPEND ${root}/${folder}/CMakeLists.txt
         "add_library(${target} INTERFACE)\ntarget_link_libraries(${target} INTERFACE ${links})\n")
    list(APPEND folders ${folder})
  endforeach()
  list(REMOVE_DUPLICATES folders)
  foreach(folder ${folders})
    string(APPEND top "add_subdirectory(${folder})\n")
  endforeach()
  string(APPEND top "tarn_check_layers()\n")
  file(WRITE ${root}/CMakeLists.txt "${top}")
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${root} -B ${root}/build -G ${GENERATOR}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(expected STREQUAL "")
    if(NOT result EQUAL 0)
      set(failures "${failures}\n  ${name}: the clean tree did not configure:\n${output}" PARENT_SCOPE)
    endif()
  else()
    string(FIND "${output}" "${expected}" at)
    if(result EQUAL 0 OR at EQUAL -1)
      set(failures "${failures}\n  ${name}: expected the configure to stop with [${expected}]:\n${output}"
          PARENT_SCOPE)
    endif()
  endif()
endfunction()

expect_link_fault(tarnlink_links_scrivel
  "tarnlink_core (tarnlink/core/) links scrivel_client from scrivel/client/, above its floor"
  "scrivel/client:scrivel_client:" "tarnlink/core:tarnlink_core:scrivel_client")
expect_link_fault(scrivel_links_tarnlink
  "scrivel_app (scrivel/app/) links tarnlink_core from tarnlink/core/, above its floor"
  "tarnlink/core:tarnlink_core:" "scrivel/app:scrivel_app:tarnlink_core")
expect_link_fault(d3sim_links_scrivel
  "d3sim_core (d3sim/) links scrivel_client from scrivel/client/, above its floor"
  "scrivel/client:scrivel_client:" "d3sim:d3sim_core:scrivel_client")
expect_link_fault(d3sim_links_tarnlink
  "d3sim_core (d3sim/) links tarnlink_core from tarnlink/core/, above its floor"
  "tarnlink/core:tarnlink_core:" "d3sim:d3sim_core:tarnlink_core")
expect_link_fault(editor_links_its_program
  "scrivel_editor (scrivel/editor/) links scrivel_app from scrivel/app/, above its floor"
  "scrivel/app:scrivel_app:" "scrivel/editor:scrivel_editor:scrivel_app")
expect_link_fault(client_links_its_program
  "scrivel_client (scrivel/client/) links scrivel_app from scrivel/app/, above its floor"
  "scrivel/app:scrivel_app:" "scrivel/client:scrivel_client:scrivel_app")
expect_link_fault(terminal_core_links_the_socket_control
  "terminal_core (terminal/) links terminal_sock from terminal/sock/, above its floor"
  "terminal/sock:terminal_sock:" "terminal:terminal_core:terminal_sock")
expect_link_fault(d3sim_links_terminal
  "d3sim_core (d3sim/) links terminal_core from terminal/, above its floor"
  "terminal:terminal_core:" "d3sim:d3sim_core:terminal_core")
expect_link_fault(window_links_the_qt_message_window
  "terminal_widget (terminal/widget/) links terminal_sock_qt from terminal/sockqt/, above its floor"
  "terminal/sockqt:terminal_sock_qt:" "terminal/widget:terminal_widget:terminal_sock_qt")
expect_link_fault(clean_tree ""
  "common:common:"
  "terminal:terminal_core:common"
  "terminal/sock:terminal_sock:terminal_core"
  "terminal/widget:terminal_widget:terminal_core"
  "terminal/sockqt:terminal_sock_qt:terminal_sock,terminal_widget"
  "tarnlink/core:tarnlink_core:terminal_core"
  "tarnlink/app:tarnlink_app:tarnlink_core,terminal_widget"
  "scrivel/client:scrivel_client:common"
  "scrivel/editor:scrivel_editor:common"
  "scrivel/app:scrivel_app:scrivel_client,scrivel_editor"
  "d3sim:d3sim_core:common")

if(failures)
  message(FATAL_ERROR "Layer rules that did not fire as they should:${failures}")
endif()
message(STATUS "Every planted crossing was named; the clean trees pass")

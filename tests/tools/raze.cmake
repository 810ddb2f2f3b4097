# The RAZe protocol and its request cycle, built into the test itself so that the address
# sanitizer watches every read of a reply (not in the thread-sanitizer build).
vt_add_test(tools_raze_core_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/RazeCoreTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RazeSettingsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RazeAnalysisTest.cpp
  ${CMAKE_SOURCE_DIR}/tools/RazeProtocol.cpp
  ${CMAKE_SOURCE_DIR}/tools/RazeSession.cpp
  ${CMAKE_SOURCE_DIR}/tools/RazeSettings.cpp
  ${CMAKE_SOURCE_DIR}/tools/RazeAnalysis.cpp
  LIBS vt_engine SANITIZE)

# The window on the real terminal: the device stand-in on a pty, and the Modbus read against
# pymodbus's RTU server (run by the Debian interpreter) on a socat pair.
find_program(VT_RAZE_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT VT_RAZE_PYTHON)
  find_program(VT_RAZE_PYTHON python3 REQUIRED)
endif()
# The Modbus server and socat are started by fork and exec.
vt_add_test(tools_raze_window_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/RazeWindowTest.cpp LIBS vt_app LABELS tsan
            QT_THREADS FORKS)
target_compile_definitions(tools_raze_window_test PRIVATE
  VT_PYTHON="${VT_RAZE_PYTHON}" VT_RAZE_TEST_DIR="${CMAKE_CURRENT_LIST_DIR}")

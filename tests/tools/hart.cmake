# The HART master's plain cores, built into the test itself so that the address sanitizer
# watches every read of the decoder (not in the thread-sanitizer build).
vt_add_test(tools_hart_core_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/HartCoreTest.cpp
  ${CMAKE_SOURCE_DIR}/tools/HartCommands.cpp
  ${CMAKE_SOURCE_DIR}/tools/HartDecoder.cpp
  LIBS vt_engine SANITIZE)

vt_add_test(tools_hart_master_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/HartMasterTest.cpp
  ${CMAKE_SOURCE_DIR}/tools/HartCommands.cpp
  ${CMAKE_SOURCE_DIR}/tools/HartMaster.cpp
  LIBS vt_engine)

find_package(Qt6 REQUIRED COMPONENTS Test)
vt_add_test(tools_hart_window_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/HartWindowTest.cpp LIBS vt_app Qt6::Test)

# Where the frame viewer opens, on two offscreen screens of known sizes.
vt_add_test(tools_hart_viewer_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/HartViewerTest.cpp LIBS vt_app Qt6::Test)
set_tests_properties(tools_hart_viewer_test PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_CURRENT_LIST_DIR}/two-screens.json")

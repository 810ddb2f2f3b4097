# The FTL readout's plain core, built into the test itself so that the address sanitizer
# watches every read of the reply ring (not in the thread-sanitizer build).
vt_add_test(tools_ftl_readout_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/FtlReadoutTest.cpp
  ${CMAKE_SOURCE_DIR}/tools/FtlReadout.cpp
  SANITIZE)

# The window in the real main window on a pty, with the meter stand-in on the far end.
find_package(Qt6 REQUIRED COMPONENTS Test)
vt_add_test(tools_ftl_window_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/FtlWindowTest.cpp
  LIBS vt_app Qt6::Test LABELS tsan QT_THREADS)

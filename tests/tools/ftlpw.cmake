find_package(Qt6 REQUIRED COMPONENTS Test)
# The FTL line protocol's plain core, built into the test itself so that the address sanitizer
# watches every read of the line ring (not in the thread-sanitizer build).
vt_add_test(tools_ftl_line_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/FtlLineTest.cpp
  ${CMAKE_SOURCE_DIR}/tools/FtlLine.cpp
  LIBS vt_engine SANITIZE)

# The window in the real main window on a pty, with the line device stand-in on the far end.
vt_add_test(tools_ftl_password_window_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/FtlPasswordWindowTest.cpp
  LIBS vt_app Qt6::Test LABELS tsan QT_THREADS)

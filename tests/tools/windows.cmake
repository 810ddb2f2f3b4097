# The statistics window, the packet view and the SMS reader in the real program; the SMS reader
# against a GSM modem stand-in on a pseudo-terminal (its serial port thread runs under the thread
# sanitizer too).
vt_add_test(tools_windows_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ToolWindowsTest.cpp LIBS vt_app LABELS tsan)
set_tests_properties(tools_windows_test PROPERTIES ENVIRONMENT
  "QT_QPA_PLATFORM=offscreen;TSAN_OPTIONS=halt_on_error=1 second_deadlock_stack=1 suppressions=${CMAKE_SOURCE_DIR}/tests/support/tsan-qt.supp")

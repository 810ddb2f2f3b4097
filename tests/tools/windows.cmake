# The statistics window, the packet view and the SMS reader in the real program; the SMS reader
# against a GSM modem stand-in on a pseudo-terminal (its serial port thread runs under the thread
# sanitizer too).
vt_add_test(tools_windows_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ToolWindowsTest.cpp LIBS vt_app LABELS tsan
            QT_THREADS)

# The time client's packet code, built into the test so that the sanitizers watch it.
vt_add_test(net_sntp_packet_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/SntpPacketTest.cpp
  ${CMAKE_SOURCE_DIR}/net/SntpPacket.cpp
  LIBS vt_engine SANITIZE)

find_package(Qt6 REQUIRED COMPONENTS Test)
# The window against chronyd on a private port, scripted UDP answers and TIME servers.
vt_add_test(net_sntp_window_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/SntpWindowTest.cpp LIBS vt_app Qt6::Test
  LABELS tsan QT_THREADS)
if(VELTRUM_TSAN)
  # Once chronyd has been started through QProcess, ThreadSanitizer no longer sees the relay's
  # lock and reports its locked list as raced; every other case runs under it.
  set_property(TEST net_sntp_window_test APPEND PROPERTY ENVIRONMENT "GTEST_FILTER=-*Chrony*")
endif()

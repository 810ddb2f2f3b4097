target_sources(vt_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Udpclientu.ui
  ${CMAKE_CURRENT_LIST_DIR}/SntpPacket.cpp)

# The device-text decoder and the SMS list reader: plain code, used by the packet view and the
# SMS reader.
target_sources(vt_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DeviceText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SmsList.cpp)

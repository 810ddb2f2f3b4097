# The device-text decoder and the SMS list reader, built into their tests so that the address and
# undefined-behaviour sanitizers watch every read (not in the thread-sanitizer build).
vt_add_test(tools_device_text_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DeviceTextTest.cpp
  ${CMAKE_SOURCE_DIR}/tools/DeviceText.cpp
  LIBS vt_engine SANITIZE)
vt_add_test(tools_sms_list_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/SmsListTest.cpp
  ${CMAKE_SOURCE_DIR}/tools/SmsList.cpp
  ${CMAKE_SOURCE_DIR}/tools/DeviceText.cpp
  LIBS vt_engine SANITIZE)
target_compile_definitions(tools_sms_list_test PRIVATE
  VT_PYTHON="${VT_SYSTEM_PYTHON}" VT_TOOLS_TEST_DIR="${CMAKE_CURRENT_LIST_DIR}")

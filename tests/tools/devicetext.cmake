# The device-text decoder and the SMS list reader, built into their tests so that the address and
# undefined-behaviour sanitizers watch every read (not in the thread-sanitizer build).
vt_add_test(tools_device_text_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DeviceTextTest.cpp
  ${CMAKE_SOURCE_DIR}/tools/DeviceText.cpp
  LIBS vt_engine)
vt_add_test(tools_sms_list_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/SmsListTest.cpp
  ${CMAKE_SOURCE_DIR}/tools/SmsList.cpp
  ${CMAKE_SOURCE_DIR}/tools/DeviceText.cpp
  LIBS vt_engine)
target_compile_definitions(tools_sms_list_test PRIVATE
  VT_PYTHON="${VT_SYSTEM_PYTHON}" VT_TOOLS_TEST_DIR="${CMAKE_CURRENT_LIST_DIR}")
if(NOT VELTRUM_TSAN)
  foreach(t tools_device_text_test tools_sms_list_test)
    target_compile_options(${t} PRIVATE -fsanitize=address,undefined -fno-sanitize-recover=all)
    target_link_options(${t} PRIVATE -fsanitize=address,undefined)
    set_tests_properties(${t} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=0")
  endforeach()
endif()

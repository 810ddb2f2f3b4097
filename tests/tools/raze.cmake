# The RAZe protocol and its request cycle, built into the test itself so that the address
# sanitizer watches every read of a reply (not in the thread-sanitizer build).
vt_add_test(tools_raze_core_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/RazeCoreTest.cpp
  ${CMAKE_SOURCE_DIR}/tools/RazeProtocol.cpp
  ${CMAKE_SOURCE_DIR}/tools/RazeSession.cpp
  LIBS vt_engine)
if(NOT VELTRUM_TSAN)
  target_compile_options(tools_raze_core_test PRIVATE -fsanitize=address,undefined -fno-sanitize-recover=all)
  target_link_options(tools_raze_core_test PRIVATE -fsanitize=address,undefined)
  set_tests_properties(tools_raze_core_test PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=0")
endif()

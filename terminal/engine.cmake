# The terminal's plain logic: check values, receive ring, display formatter, framing and
# receive checks. No window lives here; the main window calls into it.
add_library(vt_engine STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Routines.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RxRing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MonitorDisplay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CheckModes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AtAnswer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReceiveEngine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HartLink.cpp
)
target_link_libraries(vt_engine PUBLIC vt_platform)
target_link_libraries(vt_app PUBLIC vt_engine)

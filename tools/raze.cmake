target_sources(vt_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Formmqme.cpp ${CMAKE_CURRENT_LIST_DIR}/Formmqme.ui
  ${CMAKE_CURRENT_LIST_DIR}/RazeProtocol.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RazeSession.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RazeSettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RazeAnalysis.cpp)

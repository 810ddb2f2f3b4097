target_sources(vt_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Formhart.cpp ${CMAKE_CURRENT_LIST_DIR}/Formhart.ui
  ${CMAKE_CURRENT_LIST_DIR}/Formhartinhalt.cpp ${CMAKE_CURRENT_LIST_DIR}/Formhartinhalt.ui
  ${CMAKE_CURRENT_LIST_DIR}/HartCommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HartMaster.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HartDecoder.cpp)

target_sources(vt_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Formftlpw.cpp ${CMAKE_CURRENT_LIST_DIR}/Formftlpw.ui
  ${CMAKE_CURRENT_LIST_DIR}/FtlLine.cpp)

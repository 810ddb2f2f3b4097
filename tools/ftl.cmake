target_sources(vt_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Formftl.cpp ${CMAKE_CURRENT_LIST_DIR}/Formftl.ui
  ${CMAKE_CURRENT_LIST_DIR}/FtlReadout.cpp)

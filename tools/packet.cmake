# The packet view's form and the list helper it shares with the SMS reader (the window's code is
# listed in CMakeLists.txt).
target_sources(vt_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Formpacket.ui
  ${CMAKE_CURRENT_LIST_DIR}/ListView.cpp)

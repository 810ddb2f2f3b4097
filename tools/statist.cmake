# The check-value statistics window (its code is listed in CMakeLists.txt; its form here).
target_sources(vt_app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Formstatist.ui)

# File icons through the Windows shell (Win32 only).
if(WIN32)
  sigrove_require(identify/Windows.cmake sigrove_platform_gfx)
  add_library(sigrove_identify_win STATIC ${CMAKE_CURRENT_LIST_DIR}/Vex.Windows.h
                                          ${CMAKE_CURRENT_LIST_DIR}/Vex.Windows.cpp)
  target_link_libraries(sigrove_identify_win PUBLIC sigrove_identify sigrove_platform_gfx shell32)
  sigrove_test(identify_windows_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/Vex.Windows_test.cpp
               LIBS sigrove_identify_win)
endif()

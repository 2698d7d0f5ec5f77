# The colour sets and the FXControl interface (portable), and the theme manager (Win32).
add_library(sigrove_theme_colors STATIC ${CMAKE_CURRENT_LIST_DIR}/Lum.Colors.cpp ${CMAKE_CURRENT_LIST_DIR}/Lum.SystemLook.cpp)
target_include_directories(sigrove_theme_colors PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(sigrove_theme_colors PUBLIC sigrove_platform_core sigrove_graphics_colors sigrove_options)

sigrove_test(theme_colors_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/Lum.Colors_test.cpp
             ${CMAKE_CURRENT_LIST_DIR}/Lum.SystemLook_test.cpp LIBS sigrove_theme_colors)

if(WIN32)
  sigrove_require(theme/ThemeManager.cmake sigrove_platform_ui sigrove_theme_probes)
  add_library(sigrove_theme_manager STATIC ${CMAKE_CURRENT_LIST_DIR}/Lum.ThemeManager.cpp
                                           ${CMAKE_CURRENT_LIST_DIR}/Lum.SystemLook_win.cpp)
  target_link_libraries(sigrove_theme_manager PUBLIC sigrove_theme_colors sigrove_theme_probes sigrove_platform_ui)
  sigrove_test(theme_manager_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/Lum.ThemeManager_test.cpp
               LIBS sigrove_theme_manager GUI TIMEOUT 120)
endif()

# The pack's controls: the persistent sub-objects and the progress bar's motion (portable) and, on
# Windows, the buffered control bases, the panel, the progress bar and the image control.
set(_controls ${CMAKE_CURRENT_LIST_DIR})
add_library(sigrove_controls_core STATIC ${_controls}/Lum.Classes.cpp ${_controls}/Vex.Components.cpp
                                         ${_controls}/Lum.Progress.cpp)
target_include_directories(sigrove_controls_core PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(sigrove_controls_core PUBLIC sigrove_platform_core sigrove_theme_colors sigrove_graphics sigrove_options)

sigrove_test(controls_classes_test SOURCES ${_controls}/Lum.Classes_test.cpp LIBS sigrove_controls_core)
sigrove_test(controls_progress_motion_test SOURCES ${_controls}/Lum.Progress_test.cpp LIBS sigrove_controls_core
             TIMEOUT 300)

if(NOT WIN32)
  return()
endif()
sigrove_require(controls/Controls.cmake sigrove_graphics sigrove_theme_manager sigrove_platform_ui)

add_library(sigrove_controls STATIC ${_controls}/Lum.Classes_win.cpp ${_controls}/Lum.Controls.cpp
                                    ${_controls}/Lum.Panels.cpp ${_controls}/Lum.Progress_win.cpp
                                    ${_controls}/Vex.Visual.Image.cpp)
target_link_libraries(sigrove_controls PUBLIC sigrove_controls_core sigrove_graphics sigrove_theme_manager
                                              sigrove_platform_ui)

sigrove_test(controls_test SOURCES ${_controls}/Lum.Controls_test.cpp ${_controls}/Lum.Panels_test.cpp
             ${_controls}/Vex.Visual.Image_test.cpp LIBS sigrove_controls GUI TIMEOUT 300)
sigrove_test(controls_progress_test SOURCES ${_controls}/Lum.Progress_win_test.cpp LIBS sigrove_controls GUI
             TIMEOUT 300)

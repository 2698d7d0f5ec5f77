# The themed tooltips (Lum.ToolTip), Win32: on the themed form and the drawing helpers.
# Their border is drawn with the drawing helpers (sigrove_graphics).
if(NOT WIN32)
  return()
endif()
sigrove_require(overlays/ToolTip.cmake sigrove_graphics)

add_library(sigrove_overlays_tooltip STATIC ${CMAKE_CURRENT_LIST_DIR}/Lum.ToolTip.cpp)
target_include_directories(sigrove_overlays_tooltip PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(sigrove_overlays_tooltip PUBLIC sigrove_controls_forms sigrove_graphics)

sigrove_test(overlays_tooltip_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/Lum.ToolTip_test.cpp
             LIBS sigrove_overlays_tooltip GUI TIMEOUT 60)

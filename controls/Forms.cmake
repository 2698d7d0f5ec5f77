# The themed form (Lum.Forms), on the platform's form, the theme manager and the animation thread.
if(NOT WIN32)
  return()
endif()
sigrove_require(controls/Forms.cmake sigrove_theme_manager sigrove_animation)

add_library(sigrove_controls_forms STATIC ${CMAKE_CURRENT_LIST_DIR}/Lum.Forms.cpp)
target_include_directories(sigrove_controls_forms PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(sigrove_controls_forms PUBLIC sigrove_theme_manager sigrove_animation sigrove_options)

sigrove_test(controls_forms_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/Lum.Forms_test.cpp
             LIBS sigrove_controls_forms GUI TIMEOUT 120)

# Application, forms and controls (stands on the pictures of Graphics.cmake).
sigrove_require(platform/win32/Forms.cmake sigrove_platform_gfx)

# Main-thread checks (SIGROVE_ASSERT_MAIN_THREAD in platform/Threads.h): on in Debug builds by default.
if(NOT DEFINED SIGROVE_THREAD_CHECKS)
  if(CMAKE_BUILD_TYPE STREQUAL "Debug")
    set(SIGROVE_THREAD_CHECKS ON)
  else()
    set(SIGROVE_THREAD_CHECKS OFF)
  endif()
endif()
set(SIGROVE_THREAD_CHECKS ${SIGROVE_THREAD_CHECKS} CACHE BOOL "Raise when a worker makes a window or a timer, or paints")

set(SIGROVE_PLATFORM_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Controls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Form.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TitleBar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HintWindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Screen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Application.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StdCtrls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ExtCtrls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Dialogs.cpp
)
add_library(sigrove_platform_ui STATIC ${SIGROVE_PLATFORM_UI_SOURCES})
target_link_libraries(sigrove_platform_ui PUBLIC sigrove_platform_core sigrove_platform_gfx
  user32 gdi32 comctl32 comdlg32 shell32 ole32 dwmapi shcore)
if(SIGROVE_THREAD_CHECKS)
  target_compile_definitions(sigrove_platform_ui PRIVATE SIGROVE_THREAD_CHECKS=1)
endif()

foreach(unit Controls StdCtrls Forms ExtCtrls Dialogs)
  string(TOLOWER ${unit} lower)
  sigrove_test(platform_${lower}_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/${unit}_test.cpp
               LIBS sigrove_platform_ui GUI TIMEOUT 300)
endforeach()

# The checks' own test always runs with them on: without them in this build, against a second copy of the
# library built with them.
if(BUILD_TESTING)
  set(checked_ui sigrove_platform_ui)
  if(NOT SIGROVE_THREAD_CHECKS)
    add_library(sigrove_platform_ui_checked STATIC EXCLUDE_FROM_ALL ${SIGROVE_PLATFORM_UI_SOURCES})
    target_link_libraries(sigrove_platform_ui_checked PUBLIC sigrove_platform_core sigrove_platform_gfx
      user32 gdi32 comctl32 comdlg32 shell32 ole32 dwmapi shcore)
    target_compile_definitions(sigrove_platform_ui_checked PRIVATE SIGROVE_THREAD_CHECKS=1)
    set(checked_ui sigrove_platform_ui_checked)
  endif()
  sigrove_test(platform_thread_checks_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ThreadChecks_test.cpp
               LIBS ${checked_ui} GUI TIMEOUT 120)
endif()

sigrove_test(platform_forms_leak_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/Forms_leak_test.cpp
             LIBS sigrove_platform_ui GUI TIMEOUT 600)
# Long and window-heavy: alone, so that other window tests are not held up behind it under Wine.
if(BUILD_TESTING)
  set_tests_properties(platform_forms_leak_test PROPERTIES RUN_SERIAL TRUE)
endif()

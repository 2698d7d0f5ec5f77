# Application, forms and controls (stands on the pictures of Graphics.cmake).
sigrove_require(platform/win32/Forms.cmake sigrove_platform_gfx)

set(SIGROVE_PLATFORM_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Controls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Form.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Frame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MessageWindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TitleBar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HintWindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Screen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Application.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StdCtrls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ExtCtrls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Dialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Accessible.cpp
)
add_library(sigrove_platform_ui STATIC ${SIGROVE_PLATFORM_UI_SOURCES})
target_link_libraries(sigrove_platform_ui PUBLIC sigrove_platform_core sigrove_platform_gfx
  user32 gdi32 comdlg32 shell32 ole32 oleacc dwmapi shcore)
foreach(unit Controls StdCtrls Forms ExtCtrls Dialogs)
  string(TOLOWER ${unit} lower)
  sigrove_test(platform_${lower}_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/${unit}_test.cpp
               LIBS sigrove_platform_ui GUI TIMEOUT 300)
endforeach()

# The main-thread checks themselves (every build with tests has them: root CMakeLists.txt).
sigrove_test(platform_thread_checks_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ThreadChecks_test.cpp
             LIBS sigrove_platform_ui GUI TIMEOUT 120)

sigrove_test(platform_forms_leak_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/Forms_leak_test.cpp
             LIBS sigrove_platform_ui GUI TIMEOUT 600)
# Long and window-heavy: alone, so that other window tests are not held up behind it under Wine.
if(BUILD_TESTING)
  set_tests_properties(platform_forms_leak_test PROPERTIES RUN_SERIAL TRUE)
endif()

# Pictures (bitmaps, canvas, fonts, WIC images) and system services (registry, versions, paths).
add_library(sigrove_platform_gfx STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Graphics.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Wic.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Icon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PngImage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JpegImage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GifImage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Metafile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Picture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Registry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SysWin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextRuns.cpp
)
target_link_libraries(sigrove_platform_gfx PUBLIC sigrove_platform_core gdi32 msimg32 user32 windowscodecs ole32 oleaut32 uuid gdiplus advapi32 usp10)

sigrove_test(platform_graphics_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/Graphics_test.cpp
             LIBS sigrove_platform_gfx)
sigrove_test(platform_imaging_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/Imaging_test.cpp
             LIBS sigrove_platform_gfx)
sigrove_test(platform_registry_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/Registry_test.cpp
             LIBS sigrove_platform_gfx)
sigrove_test(platform_syswin_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/SysWin_test.cpp
             LIBS sigrove_platform_gfx)

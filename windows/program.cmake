# What the Windows build adds to the program (included by the top-level CMakeLists.txt when
# cross-compiling for Windows): a GUI program, so that a double-click opens no console beside
# the window, with freeglut's messages routed to the prompt or a message box
# (windows/toolkit_messages.cc), and its resources: the icon, made at build time from the
# packaging's pictures, the version information and the manifest (windows/cubewalk.rc.in).
set_target_properties(cubewalk PROPERTIES WIN32_EXECUTABLE ON)
target_sources(cubewalk PRIVATE ${PROJECT_SOURCE_DIR}/windows/toolkit_messages.cc)
# Windows has no SIGPIPE (a write to a closed socket fails with an error there, never a signal),
# which the program ignores so that a lost display is reported rather than fatal: it ignores
# SIGTERM in its place, which Windows never raises for a program (ending one does not go through
# signals).
target_compile_definitions(cubewalk PRIVATE SIGPIPE=SIGTERM)
# mingw's stack protector lives in a library of its own (linked statically, like the rest), which
# the compiler driver adds when the link is told of it.
if(-fstack-protector-strong IN_LIST cubewalk_hardening_compile_options)
  target_link_options(cubewalk PRIVATE -fstack-protector-strong)
endif()

# The icon: 16, 32 and 48 pixels as Windows' own bitmaps, the small two scaled down from the
# 256-pixel picture, and 256 pixels kept as PNG, as Windows expects at that size. The scaled
# pictures are written without the time stamps ImageMagick would put in them.
find_program(CUBEWALK_CONVERT NAMES convert REQUIRED)
find_program(CUBEWALK_ICOTOOL NAMES icotool REQUIRED)
set(cubewalk_icons ${PROJECT_SOURCE_DIR}/packaging/icons)
set(cubewalk_icon_folder ${CMAKE_CURRENT_BINARY_DIR}/icon)
set(CUBEWALK_ICO ${cubewalk_icon_folder}/cubewalk.ico)
add_custom_command(
  OUTPUT ${CUBEWALK_ICO}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${cubewalk_icon_folder}
  COMMAND ${CUBEWALK_CONVERT} ${cubewalk_icons}/256x256/cubewalk.png -resize 16x16 -strip
          -define png:exclude-chunks=date,time ${cubewalk_icon_folder}/16.png
  COMMAND ${CUBEWALK_CONVERT} ${cubewalk_icons}/256x256/cubewalk.png -resize 32x32 -strip
          -define png:exclude-chunks=date,time ${cubewalk_icon_folder}/32.png
  COMMAND ${CUBEWALK_ICOTOOL} --create --output=${CUBEWALK_ICO} ${cubewalk_icon_folder}/16.png
          ${cubewalk_icon_folder}/32.png ${cubewalk_icons}/48x48/cubewalk.png
          --raw=${cubewalk_icons}/256x256/cubewalk.png
  DEPENDS ${cubewalk_icons}/256x256/cubewalk.png ${cubewalk_icons}/48x48/cubewalk.png
  VERBATIM)

set(CUBEWALK_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/cubewalk.manifest)
configure_file(${PROJECT_SOURCE_DIR}/windows/cubewalk.manifest.in ${CUBEWALK_MANIFEST} @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/windows/cubewalk.rc.in ${CMAKE_CURRENT_BINARY_DIR}/cubewalk.rc
               @ONLY)
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/cubewalk.rc PROPERTIES
                            OBJECT_DEPENDS "${CUBEWALK_ICO};${CUBEWALK_MANIFEST}")
enable_language(RC)
target_sources(cubewalk PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/cubewalk.rc)

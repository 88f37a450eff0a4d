# cubewalk on a Wayland desktop (included by the top-level CMakeLists.txt with CUBEWALK_WAYLAND):
# the program's own sources built again as cubewalk-wayland against the port's toolkit in this
# folder, with the GLUT headers the ports share (ports/include) first on the include path so that
# the program's <GL/glut.h> and <GL/freeglut.h> are the port's, over SDL2 and the machine's own GL
# and GLU.
find_package(SDL2 REQUIRED CONFIG)
find_package(PkgConfig REQUIRED)
# The port asks SDL's connection whether it failed and quiets libwayland's own messages.
pkg_check_modules(CUBEWALK_WAYLAND_CLIENT REQUIRED IMPORTED_TARGET wayland-client)

# The toolkit, a library of its own so that the tests can build a GLUT program of their own on it.
add_library(cubewalk_wayland_toolkit STATIC
  wayland/events.cc
  wayland/solid_cube.cc
  wayland/start.cc
  wayland/window.cc
)
target_include_directories(cubewalk_wayland_toolkit BEFORE PUBLIC ${PROJECT_SOURCE_DIR}/ports/include)
target_include_directories(cubewalk_wayland_toolkit PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(cubewalk_wayland_toolkit PUBLIC SDL2::SDL2 PkgConfig::CUBEWALK_WAYLAND_CLIENT
                                                      OpenGL::GLU OpenGL::GL)
cubewalk_compile_options(cubewalk_wayland_toolkit)
cubewalk_harden(cubewalk_wayland_toolkit)

add_executable(cubewalk-wayland ${CUBEWALK_MAIN_SOURCE} ${CUBEWALK_CORE_SOURCES})
target_include_directories(cubewalk-wayland PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(cubewalk-wayland PRIVATE cubewalk_wayland_toolkit)
cubewalk_compile_options(cubewalk-wayland)
cubewalk_harden(cubewalk-wayland)

# find_package(GLUT) for the Windows cross-build: freeglut built as a static library from Debian's
# source (windows/build), found through the CMake package it installs. GLUT::GLUT carries its
# include folder and FREEGLUT_STATIC, without which freeglut's header declares every function as
# imported from a DLL.
find_package(FreeGLUT CONFIG QUIET)
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(GLUT REQUIRED_VARS FreeGLUT_DIR)
if(GLUT_FOUND AND NOT TARGET GLUT::GLUT)
  add_library(GLUT::GLUT INTERFACE IMPORTED)
  foreach(property INTERFACE_INCLUDE_DIRECTORIES INTERFACE_COMPILE_DEFINITIONS)
    get_target_property(value FreeGLUT::freeglut_static ${property})
    set_target_properties(GLUT::GLUT PROPERTIES ${property} "${value}")
  endforeach()
  target_link_libraries(GLUT::GLUT INTERFACE FreeGLUT::freeglut_static)
endif()

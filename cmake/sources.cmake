# The program's own sources, one list for every build: the desktop build and the tests (top-level
# CMakeLists.txt) and the browser build (web/CMakeLists.txt). Paths are relative to the root.
set(CUBEWALK_CORE_SOURCES
  app/callbacks.cc
  scene/scene_keys.cc
  scene/scene_render.cc
  scene/scene_setup.cc
)
set(CUBEWALK_MAIN_SOURCE app/main.cc)

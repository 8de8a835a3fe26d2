# Freetype is built in this tree (jni/CMakeLists.txt): found when its target exists.
if(TARGET Freetype::Freetype)
  set(Freetype_FOUND ON)
  set(FREETYPE_FOUND ON)
endif()

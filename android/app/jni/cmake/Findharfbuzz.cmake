# harfbuzz is built in this tree (jni/CMakeLists.txt): found when its target exists.
if(TARGET harfbuzz::harfbuzz)
  set(harfbuzz_FOUND ON)
  set(HARFBUZZ_FOUND ON)
endif()

# CMake rules that place page files (runtime, Haxe movies, icon) register the
# target that makes them and the files it writes, so the page tree build (and
# the generated pages that embed those files) runs after them.
#   vantreo_page_target(<target> <file>...)
function(vantreo_page_target target)
  set_property(GLOBAL APPEND PROPERTY VANTREO_PAGE_TARGETS ${target})
  set_property(GLOBAL APPEND PROPERTY VANTREO_PAGE_FILES ${ARGN})
endfunction()

# The first script machine's sources without its display host, for the
# fuzz entry that runs blocks with no stage (the main build's and the fuzzing
# campaign's): avm1_no_stage_sources(<variable> <avm1 folder>).
function(avm1_no_stage_sources variable folder)
  file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cpp)
  list(FILTER sources EXCLUDE REGEX
       "/(display_[a-z_]+|builtins_(clip|display|filters|input|loading|media|net_stream|shared_object|system)|movie_loads)\\.cpp$")
  set(${variable} ${sources} PARENT_SCOPE)
endfunction()

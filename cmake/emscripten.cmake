# Building for the web with Debian's emscripten: its own toolchain file, found through em-config,
# and MZ_WEB_PREFIX, where libsndfile and its codecs were built for the web
# (scripts/web_deps.sh), searched besides emscripten's system root.
execute_process(COMMAND em-config EMSCRIPTEN_ROOT OUTPUT_VARIABLE mz_emscripten_root
  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
include(${mz_emscripten_root}/cmake/Modules/Platform/Emscripten.cmake)
if(MZ_WEB_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH ${MZ_WEB_PREFIX})
endif()

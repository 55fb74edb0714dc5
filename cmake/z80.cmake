# Z80 code of our own, assembled with pasmo while building: each source becomes a generated header
# of byte arrays that the C++ code includes, so no byte of it is ever pasted by hand.
#
#   mz_z80_image(NAME <Name> SOURCE <file.asm> ORIGINS <origin>...)
#
# writes ${CMAKE_BINARY_DIR}/generated/<name_in_lower_case>_image.h (included as
# "generated/..._image.h") with, for each origin in turn, the code assembled at that origin:
# k<Name>At<ORIGIN> (four hexadecimal digits), and the symbols the source declares PUBLIC, as
# assembled at the first origin: k<Name><Symbol>. Every generated header joins the target
# z80_images, which `make lint` builds before clang-tidy reads the sources.
find_program(MZ_PASMO pasmo REQUIRED)
set(MZ_Z80_IMAGE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/z80_image.cmake)
if(NOT TARGET z80_images)
  add_custom_target(z80_images)
endif()

function(mz_z80_image)
  cmake_parse_arguments(arg "" "NAME;SOURCE" "ORIGINS" ${ARGN})
  string(REGEX REPLACE "([a-z0-9])([A-Z])" "\\1_\\2" file_name ${arg_NAME})
  string(TOLOWER ${file_name} file_name)
  set(header ${CMAKE_BINARY_DIR}/generated/${file_name}_image.h)
  get_filename_component(source ${arg_SOURCE} ABSOLUTE)
  add_custom_command(OUTPUT ${header}
    COMMAND ${CMAKE_COMMAND} -DPASMO=${MZ_PASMO} -DSOURCE=${source} -DOUTPUT=${header}
      -DNAME=${arg_NAME} "-DORIGINS=${arg_ORIGINS}" -P ${MZ_Z80_IMAGE_SCRIPT}
    DEPENDS ${source} ${MZ_Z80_IMAGE_SCRIPT}
    VERBATIM)
  add_custom_target(${file_name}_image DEPENDS ${header})
  add_dependencies(z80_images ${file_name}_image)
endfunction()

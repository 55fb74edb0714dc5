# Packs the Windows programs into mztools-VERSION-win64.zip: one folder with the programs, their
# manual pages as plain text, the README and the licence, every text file with CR LF line ends
# so that any Windows editor shows it.
#   cmake -DBUILD=<build dir> -DSOURCE=<source dir> -DVERSION=<version>
#         -DPROGRAMS="<exe;...>" -DPAGES="<page.1;...>" -P windows_zip.cmake
set(name mztools-${VERSION}-win64)
set(stage ${BUILD}/${name})
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage})

function(write_crlf from to)
  file(READ ${from} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${to} "${text}")
endfunction()

foreach(program IN LISTS PROGRAMS)
  file(COPY ${program} DESTINATION ${stage})
endforeach()
find_program(GROFF groff REQUIRED)
foreach(page IN LISTS PAGES)
  get_filename_component(stem ${page} NAME_WE)
  # Plain text (UTF-8): no backspaced bold or underline, no escape codes.
  execute_process(COMMAND ${GROFF} -man -Tutf8 -P-cbou ${page}
    OUTPUT_FILE ${BUILD}/${stem}.txt RESULT_VARIABLE failed ENCODING UTF-8)
  if(failed)
    message(FATAL_ERROR "groff failed on ${page}")
  endif()
  write_crlf(${BUILD}/${stem}.txt ${stage}/${stem}.txt)
endforeach()
write_crlf(${SOURCE}/README.md ${stage}/README.txt)
write_crlf(${SOURCE}/LICENSE ${stage}/LICENSE.txt)

file(REMOVE ${BUILD}/${name}.zip)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${name}.zip --format=zip --mtime=2000-01-01 ${name}
  WORKING_DIRECTORY ${BUILD} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot pack ${name}.zip")
endif()
message(STATUS "${BUILD}/${name}.zip")

# Packs the Windows programs into mztools-VERSION-win64.zip: one folder with the programs, their
# manual pages as plain text, the README and the licence, every text file with CR LF line ends
# so that any Windows editor shows it. Two builds of one commit give the same zip, byte for byte:
# the entries in byte order of their names, the programs with mode 755 and everything else 644
# (the folder 755), all dated at the source date (cmake/source_date.cmake) in UTC, and no owner
# or other extra field.
#   cmake -DBUILD=<build dir> -DSOURCE=<source dir> -DVERSION=<version>
#         -DPROGRAMS="<exe;...>" -DPAGES="<page.1;...>" -P windows_zip.cmake
include(${SOURCE}/cmake/source_date.cmake)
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

find_program(ZIP zip REQUIRED)
find_program(TOUCH touch REQUIRED)
mz_source_date_epoch(${SOURCE} epoch)
file(GLOB entries RELATIVE ${BUILD} ${stage}/*)
list(SORT entries)
set(readable OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(CHMOD ${stage} PERMISSIONS ${readable} OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)
foreach(entry IN LISTS entries)
  if(entry MATCHES "\\.exe$")
    file(CHMOD ${BUILD}/${entry} PERMISSIONS ${readable} OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)
  else()
    file(CHMOD ${BUILD}/${entry} PERMISSIONS ${readable})
  endif()
endforeach()
execute_process(COMMAND ${TOUCH} -d @${epoch} ${name} ${entries}
  WORKING_DIRECTORY ${BUILD} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot date the files of ${name}")
endif()

# zip -X leaves out the extra fields (owner, times besides the DOS time); the DOS time is local
# time, so the zone is UTC.
file(REMOVE ${BUILD}/${name}.zip)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${ZIP} -q -X -9 ${name}.zip ${name}/ ${entries}
  WORKING_DIRECTORY ${BUILD} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot pack ${name}.zip")
endif()
message(STATUS "${BUILD}/${name}.zip")

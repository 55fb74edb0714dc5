# The one time a build stamps into what it packs (the entries of the Windows zip, the files and
# members of the Debian package), so that two builds of one commit give the same bytes, as
# reproducible builds want: SOURCE_DATE_EPOCH when the environment sets it, else the time of the
# source tree's last commit, else 2000-01-01 (a tree without its history).
#   mz_source_date_epoch(<source dir> <variable>)
function(mz_source_date_epoch source variable)
  set(epoch 946684800)
  if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
    set(epoch "$ENV{SOURCE_DATE_EPOCH}")
  elseif(EXISTS "${source}/.git")
    find_program(MZ_GIT git)
    if(MZ_GIT)
      execute_process(COMMAND ${MZ_GIT} -C ${source} log -1 --format=%ct
        OUTPUT_VARIABLE committed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
        RESULT_VARIABLE failed)
      if(NOT failed AND committed MATCHES "^[0-9]+$")
        set(epoch ${committed})
      endif()
    endif()
  endif()
  if(NOT epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is not a number of seconds: ${epoch}")
  endif()
  set(${variable} ${epoch} PARENT_SCOPE)
endfunction()
